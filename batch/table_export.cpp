#include "batch/table_export.h"

#include "batch/xlsx_cell_text.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <xlsxwriter.h>

namespace limu {

namespace {

bool Fail(QString* error, const QString& reason) {
    if (error)
        *error = reason;
    return false;
}

// The target is written through QSaveFile so a failed save never leaves half a file where
// the user's old one was.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Fail(error,
                    QStringLiteral("无法创建文件“%1”：文件夹不存在或没有写入权限。").arg(path));
    if (file.write(bytes) != bytes.size() || !file.commit())
        return Fail(error, QStringLiteral("写入文件“%1”时出错，文件未保存。").arg(path));
    return true;
}

QString XlsxReason(lxw_error code) {
    return QStringLiteral("生成 Excel 文件时出错（%1）。")
        .arg(QString::fromUtf8(lxw_strerror(code)));
}

// Builds the workbook in a scratch folder of its own: the library writes only to named
// files, and the result is then moved into place whole.
bool BuildWorkbook(const TableRows& rows, const QString& workbookPath, QString* error) {
    lxw_workbook* workbook = workbook_new(QFile::encodeName(workbookPath).constData());
    if (!workbook)
        return Fail(error, QStringLiteral("无法生成 Excel 文件。"));
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_error failure = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    QString reason;
    for (qsizetype row = 0; sheet && row < rows.size() && failure == LXW_NO_ERROR; ++row) {
        for (qsizetype column = 0; column < rows.at(row).size(); ++column) {
            const QString& cell = rows.at(row).at(column);
            if (cell.isEmpty())
                continue;
            failure = worksheet_write_string(sheet, static_cast<lxw_row_t>(row),
                                             static_cast<lxw_col_t>(column),
                                             XlsxCellText(cell).toUtf8().constData(), nullptr);
            if (failure == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
                reason =
                    QStringLiteral("第 %1 行第 %2 列的文字超过 32767 个字符，Excel 文件容纳不下。")
                        .arg(row + 1)
                        .arg(column + 1);
            if (failure != LXW_NO_ERROR)
                break;
        }
    }
    // Closing also frees the workbook, so it runs after a failed write too; its file lies in
    // the scratch folder and goes with it.
    const lxw_error closing = workbook_close(workbook);
    if (failure != LXW_NO_ERROR)
        return Fail(error, reason.isEmpty() ? XlsxReason(failure) : reason);
    if (closing != LXW_NO_ERROR)
        return Fail(error, XlsxReason(closing));
    return true;
}

} // namespace

bool SaveTableAsXlsx(const TableRows& rows, const QString& path, QString* error) {
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return Fail(error, QStringLiteral("无法创建临时文件夹，Excel 文件未保存。"));
    const QString workbookPath = scratch.filePath(QStringLiteral("table.xlsx"));
    if (!BuildWorkbook(rows, workbookPath, error))
        return false;
    QFile built(workbookPath);
    if (!built.open(QIODevice::ReadOnly))
        return Fail(error, QStringLiteral("无法读取生成的 Excel 文件。"));
    return WriteWholeFile(path, built.readAll(), error);
}

bool SaveTableAsCsv(const TableRows& rows, const QString& path, QString* error) {
    const QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF") + CsvText(rows).toUtf8();
    return WriteWholeFile(path, bytes, error);
}

} // namespace limu

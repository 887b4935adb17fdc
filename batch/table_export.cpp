#include "batch/table_export.h"

#include "batch/distribution_sheet.h"
#include "batch/xlsx_cell_text.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <xlsxwriter.h>

namespace limu {

namespace {

// The target is written through QSaveFile so a failed save never leaves half a file where
// the user's old one was. The result is the reason it failed, empty when it did not.
QString WriteWholeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("无法创建文件“%1”：文件夹不存在或没有写入权限。").arg(path);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("写入文件“%1”时出错，文件未保存。").arg(path);
    return {};
}

QString XlsxReason(lxw_error code) {
    return QStringLiteral("生成 Excel 文件时出错（%1）。")
        .arg(QString::fromUtf8(lxw_strerror(code)));
}

// Builds the workbook in a scratch folder of its own: the library writes only to named
// files, and the result is then moved into place whole.
TableSaveResult BuildWorkbook(const TableRows& rows, const QString& workbookPath,
                              const std::optional<CategoryDistribution>& distribution) {
    lxw_workbook* workbook = workbook_new(QFile::encodeName(workbookPath).constData());
    if (!workbook)
        return {QStringLiteral("无法生成 Excel 文件。")};
    TableSaveResult result;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_error failure = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    for (qsizetype row = 0; sheet && row < rows.size() && failure == LXW_NO_ERROR; ++row) {
        for (qsizetype column = 0; column < rows.at(row).size(); ++column) {
            const QString& cell = rows.at(row).at(column);
            if (cell.isEmpty())
                continue;
            const XlsxCell written = XlsxCellText(cell);
            result.cutCells += written.cut ? 1 : 0;
            failure = worksheet_write_string(sheet, static_cast<lxw_row_t>(row),
                                             static_cast<lxw_col_t>(column),
                                             written.text.toUtf8().constData(), nullptr);
            if (failure == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)
                result.error = QStringLiteral("第 %1 行第 %2 列超出 Excel 工作表的范围（最多 "
                                              "1048576 行、16384 列）。")
                                   .arg(row + 1)
                                   .arg(column + 1);
            if (failure != LXW_NO_ERROR)
                break;
        }
    }
    if (sheet && failure == LXW_NO_ERROR && distribution)
        failure = AddDistributionSheet(workbook, *distribution);
    // Closing also frees the workbook, so it runs after a failed write too; its file lies in
    // the scratch folder and goes with it.
    const lxw_error closing = workbook_close(workbook);
    if (failure != LXW_NO_ERROR && result.error.isEmpty())
        result.error = XlsxReason(failure);
    else if (failure == LXW_NO_ERROR && closing != LXW_NO_ERROR)
        result.error = XlsxReason(closing);
    return result;
}

} // namespace

TableSaveResult SaveTableAsXlsx(const TableRows& rows, const QString& path,
                                const std::optional<CategoryDistribution>& distribution) {
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return {QStringLiteral("无法创建临时文件夹，Excel 文件未保存。")};
    const QString workbookPath = scratch.filePath(QStringLiteral("table.xlsx"));
    TableSaveResult result = BuildWorkbook(rows, workbookPath, distribution);
    if (!result.saved())
        return result;
    QFile built(workbookPath);
    if (!built.open(QIODevice::ReadOnly))
        return {QStringLiteral("无法读取生成的 Excel 文件。")};
    result.error = WriteWholeFile(path, built.readAll());
    return result;
}

TableSaveResult SaveTableAsCsv(const TableRows& rows, const QString& path) {
    const QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF") + CsvText(rows).toUtf8();
    return {WriteWholeFile(path, bytes)};
}

} // namespace limu

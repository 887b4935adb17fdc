#include "batch/sheet_text.h"

#include <algorithm>

namespace limu {

namespace {

// A spreadsheet opening the text runs a cell that begins with one of these as a formula;
// item titles are written by anyone who sells. A leading apostrophe makes it text.
QString DefusedFormula(const QString& cell) {
    static const QString starts = QStringLiteral("=+-@\t\r");
    if (!cell.isEmpty() && starts.contains(cell.front()))
        return QLatin1Char('\'') + cell;
    return cell;
}

QString Quoted(const QString& cell, QChar separator) {
    const bool needsQuotes = cell.contains(separator) || cell.contains(QLatin1Char('"')) ||
                             cell.contains(QLatin1Char('\r')) || cell.contains(QLatin1Char('\n'));
    if (!needsQuotes)
        return cell;
    QString doubled = cell;
    doubled.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

QString Joined(const TableRows& rows, QChar separator, const QString& lineEnd) {
    const qsizetype width = TableColumnCount(rows);
    QString text;
    for (const QStringList& row : rows) {
        for (qsizetype column = 0; column < width; ++column) {
            if (column > 0)
                text += separator;
            if (column < row.size())
                text += Quoted(DefusedFormula(row.at(column)), separator);
        }
        text += lineEnd;
    }
    return text;
}

} // namespace

qsizetype TableColumnCount(const TableRows& rows) {
    qsizetype width = 0;
    for (const QStringList& row : rows)
        width = std::max(width, row.size());
    return width;
}

QString CsvText(const TableRows& rows) {
    return Joined(rows, QLatin1Char(','), QStringLiteral("\r\n"));
}

QString TabText(const TableRows& rows) {
    return Joined(rows, QLatin1Char('\t'), QStringLiteral("\n"));
}

} // namespace limu

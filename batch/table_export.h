#pragma once

#include "batch/sheet_text.h"

#include <QString>

namespace limu {

// Writes the table as an Excel workbook of one sheet: every non-empty cell as a string cell
// (so "0012" or a long id stays exactly that, less what XML cannot hold: XlsxCellText), row 1
// of the table in sheet row 1, blank rows left blank, nothing else set. The file at path is
// replaced only when the whole workbook has been written; on failure it is left as it was, *error
// (when given) says why in words for the user, and the result is false.
bool SaveTableAsXlsx(const TableRows& rows, const QString& path, QString* error);

// Writes CsvText(rows) in UTF-8 with a byte-order mark, so spreadsheet programs read the
// Chinese text right. Replaces the file at path the same all-or-nothing way.
bool SaveTableAsCsv(const TableRows& rows, const QString& path, QString* error);

} // namespace limu

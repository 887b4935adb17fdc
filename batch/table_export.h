#pragma once

#include "batch/category_distribution.h"
#include "batch/sheet_text.h"

#include <QString>
#include <optional>

namespace limu {

// What saving a table came to.
struct TableSaveResult {
    QString error;    // why the file was not saved, in words for the user; empty once it was
    int cutCells = 0; // cells cut to the workbook's cell limit (XlsxCellText)

    bool saved() const { return error.isEmpty(); }
};

// Writes the table as an Excel workbook of one sheet: every non-empty cell as a string cell
// (so "0012" or a long id stays exactly that, less what XML cannot hold, and a text beyond the
// cell limit cut with a mark at its end: XlsxCellText), row 1 of the table in sheet row 1,
// blank rows left blank, nothing else set. With a distribution, a second sheet holds its counts
// and their chart (AddDistributionSheet); the first sheet stays the active one. The file at path
// is replaced only when the whole workbook has been written; on failure it is left as it was.
TableSaveResult SaveTableAsXlsx(const TableRows& rows, const QString& path,
                                const std::optional<CategoryDistribution>& distribution = {});

// Writes CsvText(rows) in UTF-8 with a byte-order mark, so spreadsheet programs read the
// Chinese text right. A CSV file has no cell limit: every cell is written whole. Replaces the
// file at path the same all-or-nothing way.
TableSaveResult SaveTableAsCsv(const TableRows& rows, const QString& path);

} // namespace limu

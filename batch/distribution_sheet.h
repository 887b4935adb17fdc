#pragma once

#include "batch/category_distribution.h"

#include <xlsxwriter.h>

namespace limu {

// The sheet name the workbook's count by category goes under.
QString DistributionSheetName();

// Adds the sheet "类目分布" to workbook: the top-level categories and then the reasons of the
// rows without a path, each with its count and share and a total below; a blank row; the same
// for the full paths. Counts and shares are numbers, so the spreadsheet program can reckon with
// them, and a native bar chart of the first block stands beside it, largest at the top, the
// reasons in grey. No chart when nothing was counted. A label beyond the cell limit is cut as
// in the table (XlsxCellText); it is the table's cell that the user is told about.
lxw_error AddDistributionSheet(lxw_workbook* workbook, const CategoryDistribution& distribution);

} // namespace limu

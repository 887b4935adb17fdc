#pragma once

namespace limu::sheet_column {

// Where a batch run's results table keeps each value, numbered from 1 as in a spreadsheet.
// A column once shipped keeps its number, so sheets saved by an earlier version read the same.
inline constexpr int Title = 1;
inline constexpr int Path = 2;
inline constexpr int Address = 3;
inline constexpr int Remark = 4; // why the row has no path
inline constexpr int CategoryId = 5;

} // namespace limu::sheet_column

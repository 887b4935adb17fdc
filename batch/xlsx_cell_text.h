#pragma once

#include <QString>

namespace limu {

// The text a workbook cell is written with, so that it reads back as cell: characters XML 1.0
// cannot hold are dropped (NUL and the other control characters but tab, line feed and
// carriage return, U+FFFE, U+FFFF and surrogates without their partner), and text of the form
// "_xHHHH_", which readers take for an escaped character, is escaped itself ("_x005F_xHHHH_").
QString XlsxCellText(const QString& cell);

} // namespace limu

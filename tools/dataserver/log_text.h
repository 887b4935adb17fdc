#pragma once

#include <QString>
#include <QStringView>

namespace limu::tools {

// text made safe for one log line: control characters (C0, DEL, C1), the Unicode line and
// paragraph separators and the backslash are written as escapes ("\r", "\x1b", "\u2028",
// "\\"), so no value can end a line, forge another or drive a terminal.
QString LogText(QStringView text);

} // namespace limu::tools

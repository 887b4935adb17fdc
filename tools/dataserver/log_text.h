#pragma once

#include <QString>
#include <QStringView>

namespace limu::tools {

// text made safe for one log line: control characters (C0, DEL, C1), the Unicode line and
// paragraph separators, the format characters (bidirectional controls such as U+202E, zero-width
// spaces and joiners, U+FEFF, tag characters), lone surrogates and the backslash are written as
// escapes ("\r", "\x1b", "\u2028", "\u202e", "\U000e0041", "\\"), so no value can end a
// line, forge another, reorder or hide what it shows, or drive a terminal.
QString LogText(QStringView text);

} // namespace limu::tools

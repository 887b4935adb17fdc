#pragma once

#include <QString>
#include <QStringView>

namespace limu {

// The program's one notion of blank: only the space character (U+0020) counts, never tabs,
// line breaks or other white space.
QString TrimBlanks(const QString& text);
bool IsBlank(QStringView text);

// An address beginning with "//" (the scheme left to the page it stood in) in its "https://"
// form; any other address as it is.
QString SchemeRelativeToHttps(const QString& address);

} // namespace limu

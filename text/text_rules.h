#pragma once

#include <QString>
#include <QStringView>

namespace limu {

// The program's one notion of blank: only the space character (U+0020) counts, never tabs,
// line breaks or other white space.
QString TrimBlanks(const QString& text);
bool IsBlank(QStringView text);

} // namespace limu

#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace limu::tools {

// Whether a UTF-16 code unit can stand in a GBK file the tools write: it has a GBK form, and
// it is not U+0000 (a NUL inside a table file helps nobody).
bool StorableInGbk(char16_t unit);

// The first code unit of the text that cannot stand in a GBK file, or -1.
qsizetype FirstUnstorableInGbk(const QString& text);

// GBK bytes of the text for a file the tools write; nothing when some character cannot stand
// in such a file.
std::optional<QByteArray> StorableGbk(const QString& text);

} // namespace limu::tools

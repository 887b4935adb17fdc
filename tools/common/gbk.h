#pragma once

#include <QByteArray>
#include <QString>

namespace limu::tools {

// Whether a UTF-16 code unit, written alone into a GBK file, reads back as the same code unit.
// U+0000 counts as having no form: a NUL inside a table file helps nobody.
bool HasGbkForm(char16_t unit);

// The first code unit of the text without a GBK form, or -1.
qsizetype FirstWithoutGbkForm(const QString& text);

// GBK bytes of the text; ok is false when some character has no GBK form.
QByteArray EncodeGbk(const QString& text, bool* ok);

// Text of GBK bytes; ok is false on an invalid byte sequence.
QString DecodeGbk(const QByteArray& bytes, bool* ok);

} // namespace limu::tools

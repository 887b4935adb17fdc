#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace limu {

// GBK as Windows code page 936 has it, from a table kept in the source tree: the same on every
// platform, with or without a converter in Qt.

// bytes read as GBK. A lead byte before a byte that cannot follow it gives U+FFFD, and that
// byte is read anew; a lead byte at the very end is dropped, as a converter waiting for the
// rest of the character drops it. whole, when given, tells whether neither happened.
QString DecodeGbk(QByteArrayView bytes, bool* whole = nullptr);

// Whether the UTF-16 code unit has GBK bytes that read back as itself (U+0000 has: 0x00).
bool HasGbkForm(char16_t unit);

// text in GBK. A character without a GBK form is written as "?" (a surrogate pair as one), as
// Windows writes it; firstWithoutForm, when given, is the index of the first such unit or -1.
QByteArray EncodeGbk(QStringView text, qsizetype* firstWithoutForm = nullptr);

} // namespace limu

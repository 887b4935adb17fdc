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
// rest of the character drops it.
QString DecodeGbk(QByteArrayView bytes);

// DecodeGbk's text, and whether neither of those happened: the bytes were GBK throughout.
struct GbkReading {
    QString text;
    bool whole = true;
};
GbkReading ReadGbk(QByteArrayView bytes);

// Whether the UTF-16 code unit has GBK bytes that read back as itself (U+0000 has: 0x00).
bool HasGbkForm(char16_t unit);

// text in GBK. A character without a GBK form is written as "?" (a surrogate pair as one), as
// Windows writes it.
QByteArray EncodeGbk(QStringView text);

// The index of the first code unit of text without a GBK form (HasGbkForm), or -1.
qsizetype FirstWithoutGbkForm(QStringView text);

} // namespace limu

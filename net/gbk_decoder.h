#pragma once

#include <QByteArrayView>
#include <QString>

namespace limu {

// bytes read as GBK, exactly as QStringDecoder("GBK").decode(bytes) reads them (a character
// cut off by the end is dropped, bad bytes become what that decoder makes of them), but with
// ASCII and the mapped two-byte characters taken from a table instead of the converter.
QString DecodeGbk(QByteArrayView bytes);

} // namespace limu

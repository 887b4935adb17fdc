#pragma once

#include <QByteArray>

namespace limu::test {

// data in the gzip format, as a server sends it with "Content-Encoding: gzip"; level as zlib's.
QByteArray Gzip(const QByteArray& data, int level = 6);

} // namespace limu::test

#pragma once

#include <QByteArray>

namespace limu::bench {

// The bytes in the gzip format (RFC 1952), at zlib's default level: what a web server sends
// with Content-Encoding: gzip.
QByteArray Gzip(const QByteArray& data);

} // namespace limu::bench

#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace limu::tools {

// zlib's own choice of level, between speed and size (6).
constexpr int DefaultGzipLevel = -1;

// The gzip form (RFC 1952) of bytes, as web servers send with "Content-Encoding: gzip" and
// nginx's gzip_static reads from a ".gz" file; level as zlib's, 0 (stored) to 9 (smallest).
// Empty only when zlib fails; no bytes have a gzip form of their own too.
QByteArray Gzip(QByteArrayView bytes, int level = DefaultGzipLevel);

} // namespace limu::tools

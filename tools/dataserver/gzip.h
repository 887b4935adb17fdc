#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace limu::tools {

// The gzip form (RFC 1952) of bytes, as web servers send with "Content-Encoding: gzip" and
// nginx's gzip_static reads from a ".gz" file; empty when zlib fails.
QByteArray Gzip(QByteArrayView bytes, int level);

} // namespace limu::tools

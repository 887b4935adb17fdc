#include "tests/support/gzip.h"

#include <QtEndian>
#include <array>

namespace limu::test {

namespace {

quint32 Crc32(const QByteArray& data) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QByteArray LittleEndian(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

} // namespace

QByteArray Gzip(const QByteArray& data, int level) {
    // qCompress gives a four-byte length, then a zlib stream: a two-byte head, the deflate
    // data, a four-byte checksum. gzip wraps the same deflate data in its own head and tail.
    const QByteArray zlib = qCompress(data, level);
    const QByteArray deflate = zlib.mid(4 + 2, zlib.size() - 4 - 2 - 4);
    QByteArray gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    gzip += deflate;
    gzip += LittleEndian(Crc32(data));
    gzip += LittleEndian(quint32(data.size()));
    return gzip;
}

} // namespace limu::test

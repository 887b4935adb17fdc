#include "tools/common/gzip.h"

#include <limits>
#include <zlib.h>

namespace limu::tools {

QByteArray Gzip(QByteArrayView bytes, int level) {
    // One deflate call takes at most what an uInt counts.
    if (bytes.size() > qsizetype(std::numeric_limits<uInt>::max() / 2))
        return {};
    z_stream stream{};
    // 15 window bits, plus 16 for the gzip header and trailer instead of zlib's.
    if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound counts the gzip wrapper too: with this much room one call finishes.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const auto written = qsizetype(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return {};
    out.truncate(written);
    return out;
}

} // namespace limu::tools

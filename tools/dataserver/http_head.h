#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

namespace limu::tools {

// The sizes a request head may reach. Nothing the program sends comes near them.
struct HeadLimits {
    qsizetype maxHeadBytes = 8192;   // request line and header lines, up to the blank line
    qsizetype maxTargetBytes = 4096; // the request target (path and query)
};

struct RequestHead {
    QByteArray method;
    QByteArray target; // as sent: path and query
    QByteArray path;   // before "?", still percent-encoded
    QByteArray query;  // after "?", still percent-encoded
    QList<QPair<QByteArray, QByteArray>> headers;
    bool keepAlive = true;

    // The value of the first header of that name (case-insensitive), or a null array.
    QByteArray header(QByteArrayView name) const;
};

struct HeadParse {
    enum State { Incomplete, Complete, Refused };
    State state = Incomplete;
    int status = 0;       // when refused: 400, 405, 413, 414, 431 or 505
    qsizetype length = 0; // when complete: bytes of the head, blank line included
    RequestHead head;     // when refused, the method alone, where the request line gave one
};

// Reads one request head from the start of buffer, strictly: lines end in CR LF only, no folded
// lines, header names are tokens directly followed by ":", values hold no control characters,
// one Host line in HTTP/1.1, at most one Content-Length and never beside Transfer-Encoding
// (400). Only GET and HEAD are served (405) and they carry no body (413); a target over its
// limit gets 414, a head over its limit 431, a version other than HTTP/1.0 and 1.1 505. Empty
// lines before the request line are skipped, as clients may send them.
HeadParse ParseRequestHead(QByteArrayView buffer, const HeadLimits& limits);

} // namespace limu::tools

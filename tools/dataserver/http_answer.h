#pragma once

#include "tools/dataserver/http_connection.h"
#include "tools/dataserver/http_head.h"

#include <QByteArray>
#include <QDateTime>

namespace limu::tools {

// One answer of the data server: status, content type and body, and for files what caches and
// gzip need.
struct DataAnswer {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QByteArray gzipped;     // the body in gzip form where that is smaller; empty otherwise
    QByteArray tag;         // the body's entity tag, without quotes; empty: no validators
    QDateTime lastModified; // of the file behind the body; invalid: none
};

// Gives an answer its entity tag (from its bytes), its time and its gzip form.
void AddValidators(DataAnswer* answer, const QDateTime& lastModified);

// What to send for answer to request: 304 without a body when the request's If-None-Match
// (or, without it, If-Modified-Since) matches, the gzip form when the request accepts gzip,
// and the validators, Vary and Cache-Control that go with it.
HttpResponse Negotiate(const RequestHead& request, const DataAnswer& answer);

bool AcceptsGzip(QByteArrayView acceptEncoding);

// "Sun, 06 Nov 1994 08:49:37 GMT"; ParseHttpDate gives an invalid time for any other form.
QByteArray HttpDate(const QDateTime& time);
QDateTime ParseHttpDate(QByteArrayView text);

} // namespace limu::tools

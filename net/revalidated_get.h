#pragma once

#include "net/http_get.h"

namespace limu {

struct Session;

// HttpGet for a file that a run reads again and again and that seldom changes (the category
// tables). An answer "200" that carries validators (ETag, Last-Modified) is kept in the
// session; the next request for the same address carries them back (If-None-Match,
// If-Modified-Since), and "304 Not Modified" then gives the kept body. A new "200" replaces
// it, one without validators drops it; every other answer comes back as it is and leaves the
// kept body alone. A server that sends no validators sees exactly the requests of HttpGet,
// and a "304" to a request that named nothing kept has no body.
HttpGetResult RevalidatedGet(Session& session, const WebAddress& address, WaitMode waitMode);

} // namespace limu

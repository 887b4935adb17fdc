#pragma once

#include "net/fetch_outcome.h"
#include "net/wait_mode.h"
#include "net/web_address.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace limu {

struct Session;

using RequestHeaders = QList<std::pair<QByteArray, QByteArray>>;

struct HttpGetResult {
    QByteArray body; // empty unless the peer answered
    FetchOutcome outcome = FetchOutcome::NotWebAddress;
    int status = 0;          // the answer's HTTP status; 0 when none came
    QByteArray entityTag;    // the answer's ETag, as sent; empty when it had none
    QByteArray lastModified; // the answer's Last-Modified, as sent; empty when it had none
};

// The one GET of the page fetchers: sends address through the session's network access (its
// cookies are the embedded browser's), waits with the limit of waitMode and, after a first
// time-out, aborts and sends the same request once more, never a third time. No header of its
// own is set, only the caller's headers (for a conditional request, which is then always sent
// to the network and never answered from a cache); redirects are followed. The body is
// returned whatever the status.
HttpGetResult HttpGet(Session& session, const WebAddress& address, WaitMode waitMode,
                      const RequestHeaders& headers = {});

} // namespace limu

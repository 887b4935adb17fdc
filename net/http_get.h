#pragma once

#include "net/fetch_outcome.h"
#include "net/wait_mode.h"

#include <QByteArray>
#include <QString>

namespace limu {

struct Session;

struct HttpGetResult {
    QByteArray body; // empty unless the peer answered
    FetchOutcome outcome = FetchOutcome::NotWebAddress;
};

// The one GET of the page fetchers: sends address through the session's network access (its
// cookies are the embedded browser's), waits with the limit of waitMode and, after a first
// time-out, aborts and sends the same request once more, never a third time. No header of its
// own is set; redirects are followed. The body is returned whatever the status.
HttpGetResult HttpGet(Session& session, const QString& address, WaitMode waitMode);

} // namespace limu

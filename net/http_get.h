#pragma once

#include <QByteArray>
#include <QString>

namespace limu {

struct Session;

// The one GET of the page fetchers: sends address through the session's network access (its
// cookies are the embedded browser's), waits with the limit of waitMode (2: five seconds,
// otherwise one minute, both counted in clock-unit boundaries) and, after a first time-out,
// aborts and sends the same request once more, never a third time. No header of its own is
// set; redirects are followed. Returns the body bytes, whatever the status; empty after a
// second time-out, a failed or oversized transfer, a redirect loop or when the program ends.
QByteArray HttpGetBody(Session& session, const QString& address, int waitMode);

} // namespace limu

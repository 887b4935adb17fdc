#pragma once

// Inline: it works the program's own clock, and only tests that link it include this.

#include "base/clock.h"
#include "base/session.h"
#include "tests/support/test_http_server.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>

namespace limu::test {

// Makes every wait for a request to path end a moment after the request arrives: the clock
// is moved to just before the boundary that ends a limit of `limit` units. Waits on a server
// that never answers then cost a fraction of a second.
inline void ShortenWaits(Session& session, TestHttpServer& server, const QByteArray& path,
                         ClockUnit unit = ClockUnit::Minute, int limit = 1) {
    QObject::connect(&server, &TestHttpServer::requestReceived, &server,
                     [&session, path, unit, limit](const HttpRequest& request) {
                         if (request.path != path)
                             return;
                         const QDateTime now = session.clock.now();
                         const qint64 unitMs = unit == ClockUnit::Minute ? 60000 : 1000;
                         const qint64 ms = MsToNextBoundary(now, unit) + (limit - 1) * unitMs - 200;
                         if (ms > 100)
                             session.clock.setNow(now.addMSecs(ms));
                     });
}

} // namespace limu::test

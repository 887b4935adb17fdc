#pragma once

// Inline: it works the program's own clock, and only tests that link it include this.

#include "base/session.h"
#include "tests/support/test_http_server.h"

#include <QByteArray>
#include <QObject>
#include <chrono>

namespace limu::test {

// Makes every wait for a request to path end as soon as the request arrives: the clock is
// moved on by the wait's limit. Waits on a server that never answers then cost nothing.
inline void ShortenWaits(Session& session, TestHttpServer& server, const QByteArray& path,
                         std::chrono::milliseconds limit = std::chrono::minutes(1)) {
    QObject::connect(&server, &TestHttpServer::requestReceived, &server,
                     [&session, path, limit](const HttpRequest& request) {
                         if (request.path == path)
                             session.clock.setNow(session.clock.now().addMSecs(limit.count()));
                     });
}

} // namespace limu::test

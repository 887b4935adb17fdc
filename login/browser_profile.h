#pragma once

class QWebEngineProfile;

namespace limu {

struct Session;

// The one browser profile of a session, made on first use so that a run without a browser never
// starts the web engine. It is off the record (nothing on disk) and shares its cookies both ways
// with session.network: what a page sets is sent by the program's own requests, and what a
// response to those requests sets is seen by the pages.
QWebEngineProfile* BrowserProfile(Session& session);

} // namespace limu

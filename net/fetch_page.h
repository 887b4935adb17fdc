#pragma once

#include "net/fetch_outcome.h"
#include "net/wait_mode.h"
#include "net/web_address.h"

#include <QString>
#include <QStringList>

namespace limu {

struct Session;

// Reads a text resource: marketplace pages and every data-server file. The body is read as
// GBK. When the marketplace answers an address on its own hosts (OnMarketHost) with its
// security check, the address is handed to the login window (BrowserCheck) and the page
// captured there is returned instead. The text is empty for a blank address, one without
// "http", a failed fetch or a refused hand-over; the outcome says which. moreMarkers: texts
// that mark a blocked page too, for the item pages of an operation whose rules name them.
FetchedPage FetchPage(Session& session, const WebAddress& address, WaitMode waitMode,
                      const QStringList& moreMarkers = {});

// The same for an address as text: one beginning with "//" is fetched in its "https://" form
// (SchemeRelativeToHttps). Callers whose later steps need that form parse it so themselves
// (an item address: ParseItemAddress) and pass the parsed address down.
FetchedPage FetchPage(Session& session, const QString& address, WaitMode waitMode,
                      const QStringList& moreMarkers = {});

// FetchPage for a file that a run reads again and again (the category tables): the session
// keeps an answer that came with validators, and the next fetch of the same address asks the
// server whether it is still current; a "304 Not Modified" gives the kept text (RevalidatedGet).
FetchedPage FetchPageRevalidated(Session& session, const QString& address, WaitMode waitMode);

// What a fetch of address that gave `fetched` gives in the end: the same, or, when its text is
// a blocked page of the marketplace or the mall, what the hand-over to the login window gives
// with the outcome Blocked. For a page fetched before its operation knew its further markers.
FetchedPage HandOverBlockedPage(Session& session, const WebAddress& address,
                                const FetchedPage& fetched, const QStringList& moreMarkers);

// True for a body the marketplace sends instead of a page when it wants a login or a captcha:
// it holds the security-check host or one of the two texts of the check, or any non-empty one
// of moreMarkers.
bool IsSecurityCheckPage(const QString& body, const QStringList& moreMarkers = {});

// Whether the marketplace's check stands where a page should be once a fetch has given page,
// `before` telling it of the earlier tries: a blank text after a blocked try, or the check
// page itself (a captured page, or one a fetch without the hand-over returns).
bool CheckStandsInTheWay(bool before, const FetchedPage& page, const QStringList& moreMarkers = {});

} // namespace limu

#pragma once

#include "net/fetch_outcome.h"
#include "net/wait_mode.h"

#include <QString>
#include <QStringList>

namespace limu {

struct Session;

// Reads a text resource: marketplace pages and every data-server file. The body is read as
// GBK. When the marketplace answers an address on its own hosts (OnMarketHost) with its
// security check, the address is handed to the login window (BrowserCheck) and the page
// captured there is returned instead. An address
// beginning with "//" is fetched in its "https://" form (SchemeRelativeToHttps); callers whose
// later steps need that form apply it to their own variable first. Empty for a blank address,
// one without "http", a failed fetch or a refused hand-over; *outcome (when given) says which.
// moreMarkers: texts that mark a blocked page too, for the item pages of an operation whose
// rules name them.
QString FetchPage(Session& session, const QString& address, WaitMode waitMode,
                  FetchOutcome* outcome = nullptr, const QStringList& moreMarkers = {});

// FetchPage for a file that a run reads again and again (the category tables): the session
// keeps an answer that came with validators, and the next fetch of the same address asks the
// server whether it is still current; a "304 Not Modified" gives the kept text (RevalidatedGet).
QString FetchPageRevalidated(Session& session, const QString& address, WaitMode waitMode,
                             FetchOutcome* outcome = nullptr);

// What a fetch of address gives for body: the body itself, or, when it is a blocked page of
// the marketplace or the mall, what the hand-over to the login window gives (*outcome is then
// Blocked). For a body fetched before its operation knew its further markers.
QString HandOverBlockedPage(Session& session, const QString& address, const QString& body,
                            const QStringList& moreMarkers, FetchOutcome* outcome = nullptr);

// True for a body the marketplace sends instead of a page when it wants a login or a captcha:
// it holds the security-check host or one of the two texts of the check, or any non-empty one
// of moreMarkers.
bool IsSecurityCheckPage(const QString& body, const QStringList& moreMarkers = {});

// Whether the marketplace's check stands where a page should be once a fetch has given text
// with outcome, `before` telling it of the earlier tries: a blank text after a blocked try,
// or the check page itself (a captured page, or one a fetch without the hand-over returns).
bool CheckStandsInTheWay(bool before, const QString& text, FetchOutcome outcome,
                         const QStringList& moreMarkers = {});

} // namespace limu

#pragma once

#include "net/fetch_outcome.h"
#include "net/wait_mode.h"

#include <QString>

namespace limu {

struct Session;

// Reads a text resource: marketplace pages and every data-server file. The body is read as
// GBK. When the marketplace answers an address on its own hosts (OnMarketHost) with its
// security check, the address is handed to the login window (BrowserCheck) and the page
// captured there is returned instead. An address
// beginning with "//" is fetched in its "https://" form (SchemeRelativeToHttps); callers whose
// later steps need that form apply it to their own variable first. Empty for a blank address,
// one without "http", a failed fetch or a refused hand-over; *outcome (when given) says which.
QString FetchPage(Session& session, const QString& address, WaitMode waitMode,
                  FetchOutcome* outcome = nullptr);

// True for a body the marketplace sends instead of a page when it wants a login or a captcha.
bool IsSecurityCheckPage(const QString& body);

// Whether the marketplace's check stands where a page should be once a fetch has given text
// with outcome, `before` telling it of the earlier tries: a blank text after a blocked try,
// or the check page itself (a captured page, or one a fetch without the hand-over returns).
bool CheckStandsInTheWay(bool before, const QString& text, FetchOutcome outcome);

} // namespace limu

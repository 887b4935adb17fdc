#pragma once

#include "net/wait_mode.h"

#include <QString>

namespace limu {

struct Session;

// Reads a text resource: marketplace pages and every data-server file. An address beginning
// with "//" is rewritten in the caller's variable to its "https://" form first. The body is
// read as GBK. When the marketplace answers with its security check, the address is handed
// to the login window (BrowserCheck) and the page captured there is returned instead.
// Empty for a blank address, one without "http", a failed fetch or a refused hand-over.
QString FetchPage(Session& session, QString& address, int waitMode);

} // namespace limu

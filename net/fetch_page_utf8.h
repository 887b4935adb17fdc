#pragma once

#include "net/fetch_outcome.h"
#include "net/wait_mode.h"

#include <QByteArray>
#include <QString>

namespace limu {

struct Session;

// Fetches a page served in UTF-8 with the same request, wait and single resend as FetchPage,
// but without its "//" fix and without the security-check hand-over: a blocked page comes
// back like any other. The text is empty for a blank address, one without "http", or a failed
// fetch; the outcome says which.
FetchedPage FetchPageUtf8(Session& session, const QString& address, WaitMode waitMode);

// bytes read as text in the character set named charset; empty for a name this build does
// not know.
QString DecodeWithCharset(const QByteArray& bytes, const QString& charset);

} // namespace limu

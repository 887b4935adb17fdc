#pragma once

#include <QString>
#include <QUrl>

namespace limu {

// An address read once, where an operation takes it in. The fetchers, the hand-over and the
// browsers below use its parts instead of deriving them again from the text.
struct WebAddress {
    QString text;              // the address as it is fetched and handed over
    QUrl url;                  // text without the blanks around it, as a URL parser reads it
    bool onMarketHost = false; // url's host is the marketplace's or its mall's, or under one
};

// address as it stands: no part of it is changed (an address beginning with "//" stays so;
// SchemeRelativeToHttps is the caller's choice).
WebAddress ParseWebAddress(const QString& address);

} // namespace limu

#pragma once

#include "net/web_address.h"

#include <QString>
#include <QStringList>

namespace limu {

struct Session;

struct BatchItemPage {
    QString text;         // blank when none of the fetches got the page
    bool blocked = false; // the marketplace's check stands where the page should be
};

// The page of one batch item: a plain fetch; when that gives nothing, the address goes to the
// login window so the user can pass the marketplace's check, and is fetched again; when that
// too gives nothing, it is fetched as a browser coming from the marketplace's home page would.
// moreMarkers: the run's further blocked-page markers.
BatchItemPage FetchBatchItemPage(Session& session, const WebAddress& address,
                                 const QStringList& moreMarkers);

} // namespace limu

#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace limu {

// A body a server sent together with validators, kept for the rest of the run so that the next
// request for the same address can ask whether it changed instead of having it sent again.
struct KeptAnswer {
    QByteArray body;         // as it arrived (decompressed), before any decoding
    QByteArray entityTag;    // the answer's ETag, as sent; empty when it had none
    QByteArray lastModified; // the answer's Last-Modified, as sent; empty when it had none
};

// By the full address of the request, so that a file of the primary server and the same file
// of the fallback server are kept apart.
using KeptAnswers = QHash<QString, KeptAnswer>;

} // namespace limu

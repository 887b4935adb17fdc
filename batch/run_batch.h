#pragma once

#include "query/path_reason.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace limu {

struct Session;

// One processed item of a batch run.
struct BatchItem {
    qsizetype index = 0;   // in the address list, from 0; its sheet row is index + 2
    QString address;       // as imported
    bool pageRead = false; // false: no fetch got the page; the item's row stays blank
    QString title;
    QString categoryId; // as read from the page, empty when none was
    QString categoryPath;
    PathReason reason = PathReason::PageNotOpened;
};

// How a batch run reports as it goes, and how it is asked to stop.
struct BatchCallbacks {
    // The rules and the first two tables are in; count items will be processed.
    std::function<void(qsizetype count)> started;
    // Item index is next.
    std::function<void(qsizetype index)> itemStarting;
    std::function<void(const BatchItem& item)> itemDone;
    // Asked before each item: true ends the run there, as does the program ending.
    std::function<bool()> stopAsked;
};

// How many items of a list of listSize the run processes: every one up to the index the
// limit slot holds, or the whole list when the slot holds no whole number.
qsizetype ItemsToProcess(qsizetype listSize, const QString& limitSlot);

// Queries the items of addresses in order with one set of rules and tables: the batch form of
// the rule request, the PrefixTable and LeafTable part 1 once for the run, each later part once
// when the first item needs it, every item's page
// through the batch's chain of fetches, and its path by the batch's stricter lookup.
void RunBatch(Session& session, const QStringList& addresses, const BatchCallbacks& callbacks);

} // namespace limu

#include "batch/run_batch.h"

#include "batch/batch_item_page.h"
#include "batch/batch_tables.h"
#include "batch/import_address_list.h"
#include "batch/resolve_batch_category_path.h"
#include "net/wait.h"
#include "query/item_address.h"
#include "query/read_item_page.h"
#include "query/rule_extensions.h"
#include "query/rule_table.h"
#include "text/text_rules.h"

#include <algorithm>
#include <optional>

namespace limu {

namespace {

// Blanks around the number are allowed; anything else that is not a whole number gives
// nothing. Values far past the list's size are all the same to the run, so the reading
// saturates instead of overflowing.
std::optional<qint64> ReadWholeNumber(const QString& slot) {
    const QString text = TrimBlanks(slot);
    qsizetype at = 0;
    const bool negative = at < text.size() && text[at] == u'-';
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        ++at;
    if (at == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = std::min<qint64>(value * 10 + (c - u'0'), MaxImportedAddresses + 1);
    }
    return negative ? -value : value;
}

PathReason ReasonOf(const QString& path, const QString& categoryId, bool blocked) {
    if (!IsBlank(path))
        return PathReason::Found;
    if (blocked)
        return PathReason::NeedsLogin;
    return IsBlank(categoryId) ? PathReason::NoCategoryInPage : PathReason::NotInTables;
}

BatchItem ProcessItem(Session& session, BatchTables& tables, const QStringList& moreMarkers,
                      qsizetype index, const QString& address) {
    BatchItem item;
    item.index = index;
    item.address = address;
    const ItemAddress parsed = ParseItemAddress(address);
    const BatchItemPage page = FetchBatchItemPage(session, parsed.web, moreMarkers);
    if (IsBlank(page.text)) {
        item.reason = page.blocked ? PathReason::NeedsLogin : PathReason::PageNotOpened;
        return item;
    }
    item.pageRead = true;
    const ItemReading reading =
        ReadItemPage(session, parsed.web, page.text, page.blocked, tables.rules);
    item.title = reading.title;
    item.categoryPath =
        ResolveBatchCategoryPath(session, tables, reading.categoryId, parsed.itemId);
    item.reason = ReasonOf(item.categoryPath, reading.categoryId, page.blocked);
    item.categoryId = reading.categoryId;
    return item;
}

} // namespace

qsizetype ItemsToProcess(qsizetype listSize, const QString& limitSlot) {
    const std::optional<qint64> limit = ReadWholeNumber(limitSlot);
    if (!limit)
        return listSize;
    return static_cast<qsizetype>(std::clamp<qint64>(*limit + 1, 0, listSize));
}

void RunBatch(Session& session, const QStringList& addresses, const BatchCallbacks& callbacks) {
    BatchTables tables = FetchBatchTables(session);
    const QStringList moreMarkers = MoreBlockedPageMarkers(tables.rules);
    const qsizetype count =
        ItemsToProcess(addresses.size(), tables.rules[rule_slot::BatchItemLimit]);
    if (callbacks.started)
        callbacks.started(count);
    for (qsizetype i = 0; i < count; ++i) {
        if ((callbacks.stopAsked && callbacks.stopAsked()) || ProgramEnding())
            return;
        if (callbacks.itemStarting)
            callbacks.itemStarting(i);
        const BatchItem item = ProcessItem(session, tables, moreMarkers, i, addresses[i]);
        if (callbacks.itemDone)
            callbacks.itemDone(item);
    }
}

} // namespace limu

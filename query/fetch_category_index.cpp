#include "query/fetch_category_index.h"

#include "base/session.h"
#include "net/wait.h"
#include "query/data_server.h"
#include "query/table_format.h"

#include <QThread>
#include <atomic>
#include <memory>

namespace limu {

namespace tf = table_format;

namespace {

// Building the index takes most of a second on the whole tree: it runs beside the message
// loop, which waits for it, so that the windows stay live meanwhile.
CategoryIndex BuildBesideTheWindows(Session& session, const CategoryTableTexts& tables) {
    CategoryIndex index;
    // Set before the builder's finished signal goes out, which wakes the wait.
    std::atomic<bool> built = false;
    std::unique_ptr<QThread> builder(QThread::create([&index, &built, tables] {
        index = BuildCategoryIndex(tables);
        built = true;
    }));
    Wait wait(session.clock, std::chrono::hours(1));
    wait.wakeOn(builder.get(), &QThread::finished);
    builder->start();
    wait.until([&] { return built.load(); });
    builder->wait(); // an ending program still lets the builder finish before it goes
    return index;
}

} // namespace

FetchedCategoryIndex FetchCategoryIndex(Session& session) {
    FetchedCategoryIndex fetched;
    CategoryTableTexts tables;
    tables.prefixTable = FetchCategoryTable(session, CategoryTable::Prefix);
    if (!tables.prefixTable.contains(tf::PrefixTableMarker))
        return fetched;
    const CategoryTable parts[] = {CategoryTable::Leaf1, CategoryTable::Leaf2, CategoryTable::Leaf3,
                                   CategoryTable::Leaf4};
    bool complete = true;
    for (size_t part = 0; part < tables.leafParts.size(); ++part) {
        QString text = FetchCategoryTable(session, parts[part]);
        if (!text.contains(tf::LeafTableMarker)) {
            if (part == 0)
                return fetched;
            complete = false;
            continue;
        }
        tables.leafParts[part] = std::move(text);
    }
    fetched.index = BuildBesideTheWindows(session, tables);
    fetched.outcome = complete ? IndexOutcome::Complete : IndexOutcome::Partial;
    return fetched;
}

} // namespace limu

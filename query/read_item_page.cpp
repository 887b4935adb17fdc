#include "query/read_item_page.h"

#include "base/session.h"
#include "query/rule_extensions.h"
#include "text/marker_cuts.h"

namespace limu {

namespace {

// The emptiness test the category-id cuts themselves use.
bool FoundNoCategoryId(const QString& categoryId) {
    return StripQuotesAndControls(categoryId).isEmpty();
}

} // namespace

ItemReading ReadItemPage(Session& session, const WebAddress& address, const QString& page,
                         bool blocked, const RuleTable& rules) {
    ItemReading reading{ExtractCategoryId(page, rules), ExtractTitle(page, rules)};
    if (!FoundNoCategoryId(reading.categoryId) || blocked || !RenderedReadOn(rules))
        return reading;
    const QString& target = address.text;
    if (!target.startsWith(QLatin1String("http")) || !session.renderInHiddenBrowser)
        return reading;
    const QString rendered = session.renderInHiddenBrowser(target, [&rules](const QString& markup) {
        return !FoundNoCategoryId(ExtractCategoryId(markup, rules));
    });
    reading.categoryId = ExtractCategoryId(rendered, rules);
    const QString title = ExtractTitle(rendered, rules);
    if (!title.isEmpty())
        reading.title = title;
    return reading;
}

} // namespace limu

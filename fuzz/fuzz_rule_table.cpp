// ParseRuleTable on any body; ExtractCategoryId and ExtractTitle with the table it gives.
#include "fuzz/fuzz_text.h"
#include "query/rule_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    const QString page = limu::fuzz::ShortText(data, false);
    const QString body = limu::fuzz::RestText(data, false);
    const limu::RuleTable rules = limu::ParseRuleTable(body);
    for (const QString& slot : rules) {
        // A value never holds the separator, and is always a piece of the body.
        LIMU_FUZZ_CHECK(!slot.contains(QLatin1Char('#')));
        LIMU_FUZZ_CHECK(slot.isEmpty() || body.contains(slot));
    }
    const QString id = limu::ExtractCategoryId(page, rules);
    LIMU_FUZZ_CHECK(id.isEmpty() || page.contains(id));
    limu::ExtractTitle(page, rules);
    return 0;
}

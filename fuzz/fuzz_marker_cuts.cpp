// ThreeMarkerCut, TwoMarkerCut and the strip test on any page and markers.
#include "fuzz/fuzz_text.h"
#include "text/marker_cuts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    const bool utf16 = data.ConsumeBool();
    const QString first = limu::fuzz::ShortText(data, utf16);
    const QString second = limu::fuzz::ShortText(data, utf16);
    const QString end = limu::fuzz::ShortText(data, utf16);
    const QString page = limu::fuzz::RestText(data, utf16);

    const QString cut = limu::ThreeMarkerCut(page, first, second, end);
    LIMU_FUZZ_CHECK(cut.isEmpty() || page.contains(cut));
    // The cut stops at the first end marker after the other two.
    LIMU_FUZZ_CHECK(end.isEmpty() || !cut.contains(end));

    const QString between = limu::TwoMarkerCut(page, first, end);
    if (!between.isEmpty()) {
        const qsizetype from = page.indexOf(first) + first.size();
        LIMU_FUZZ_CHECK(page.mid(from, between.size()) == between);
        LIMU_FUZZ_CHECK(page.indexOf(end) == from + between.size());
    }

    const QString stripped = limu::StripQuotesAndControls(cut);
    LIMU_FUZZ_CHECK(stripped.size() <= cut.size());
    return 0;
}

// The class= replacements a captured page goes through before it is handed on.
#include "fuzz/fuzz_text.h"
#include "net/quote_class_values.h"

namespace {

// What the replacements amount to: a quote put after every class= that no quote follows.
QString QuoteAfterEveryClass(const QString& html) {
    const QLatin1String attribute("class=");
    QString out;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = html.indexOf(attribute, from);
        if (at < 0)
            break;
        const qsizetype after = at + attribute.size();
        out += QStringView(html).mid(from, after - from);
        if (html.mid(after, 1) != QLatin1String("\""))
            out += QLatin1Char('"');
        from = after;
    }
    out += QStringView(html).mid(from);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    const QString html = limu::fuzz::RestText(data, data.ConsumeBool());
    LIMU_FUZZ_CHECK(limu::QuoteClassValues(html) == QuoteAfterEveryClass(html));
    return 0;
}

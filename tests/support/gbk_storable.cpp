#include "tests/support/gbk_storable.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <vector>

namespace limu::test {

bool GbkStorable(char16_t unit) {
    static const std::vector<bool> storable = [] {
        std::vector<bool> units(0x10000, false);
        for (int u = 1; u < 0x10000; ++u) {
            if (u >= 0xD800 && u < 0xE000)
                continue; // a lone surrogate has no form of its own
            const QChar c(static_cast<char16_t>(u));
            // Fresh converters each time: a converter that met an unmappable unit keeps state.
            QStringEncoder encoder("GBK");
            QStringDecoder decoder("GBK");
            const QString back = decoder.decode(encoder.encode(QStringView(&c, 1)));
            units[u] = back.size() == 1 && back[0] == c;
        }
        return units;
    }();
    return storable[unit];
}

bool HasGbkForm(const QString& text) {
    for (const QChar c : text) {
        if (!GbkStorable(c.unicode()))
            return false;
    }
    return true;
}

} // namespace limu::test

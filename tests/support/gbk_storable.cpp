#include "tests/support/gbk_storable.h"

#include "text/gbk.h"

namespace limu::test {

bool GbkStorable(char16_t unit) {
    return unit != 0 && limu::HasGbkForm(unit);
}

bool HasGbkForm(const QString& text) {
    for (const QChar c : text) {
        if (!GbkStorable(c.unicode()))
            return false;
    }
    return true;
}

} // namespace limu::test

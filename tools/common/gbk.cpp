#include "tools/common/gbk.h"

#include "text/gbk.h"

namespace limu::tools {

bool StorableInGbk(char16_t unit) {
    return unit != 0 && limu::HasGbkForm(unit);
}

qsizetype FirstUnstorableInGbk(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!StorableInGbk(text.at(i).unicode()))
            return i;
    }
    return -1;
}

std::optional<QByteArray> StorableGbk(const QString& text) {
    if (FirstUnstorableInGbk(text) >= 0)
        return std::nullopt;
    return limu::EncodeGbk(text);
}

} // namespace limu::tools

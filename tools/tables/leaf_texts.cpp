#include "tools/tables/leaf_texts.h"

#include "text/text_rules.h"

namespace limu::tools {

LeafTexts SplitLeafPath(const QStringList& levels) {
    LeafTexts texts;
    if (levels.isEmpty())
        return texts;
    if (levels.size() > 1) {
        for (qsizetype i = 0; i + 1 < levels.size(); ++i)
            texts.prefix += levels[i] + QLatin1Char('^');
        texts.leaf = levels.last();
        texts.ok = !IsBlank(texts.leaf);
        return texts;
    }
    const QString& name = levels.first();
    qsizetype cut = 0;
    while (cut < name.size() && name.at(cut) == QLatin1Char(' '))
        ++cut;
    ++cut; // past the first non-blank character
    if (cut < name.size() && name.at(cut - 1).isHighSurrogate() && name.at(cut).isLowSurrogate())
        ++cut;
    texts.prefix = name.left(cut);
    texts.leaf = name.mid(cut);
    texts.ok = !IsBlank(texts.prefix) && !IsBlank(texts.leaf);
    return texts;
}

} // namespace limu::tools

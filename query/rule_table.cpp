#include "query/rule_table.h"

#include "text/marker_cuts.h"
#include "text/text_rules.h"

namespace limu {

namespace {

constexpr QChar Separator = u'#';

// Slot numbers are plain decimal digits; anything else (signs, blanks, other digits) names
// no slot. Returns -1 for no slot.
int SlotIndex(QStringView text) {
    if (text.isEmpty())
        return -1;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
        if (value >= static_cast<int>(RuleTable().size()))
            return -1;
    }
    return value;
}

bool CutFoundNothing(const QString& cut) {
    return StripQuotesAndControls(cut).isEmpty();
}

} // namespace

RuleTable ParseRuleTable(const QString& body) {
    RuleTable rules;
    const QStringView text(body);
    qsizetype pos = 0;
    while (true) {
        const qsizetype valueEnd = text.indexOf(Separator, pos);
        if (valueEnd < 0)
            break;
        const qsizetype indexEnd = text.indexOf(Separator, valueEnd + 1);
        if (indexEnd < 0)
            break;
        const int slot = SlotIndex(text.mid(valueEnd + 1, indexEnd - valueEnd - 1));
        if (slot >= 0)
            rules[slot] = text.mid(pos, valueEnd - pos).toString();
        pos = indexEnd + 1;
    }
    return rules;
}

QString CutBySlots(const QString& page, const RuleTable& rules, rule_slot::CutTriple triple) {
    return ThreeMarkerCut(page, rules[size_t(triple.first)], rules[size_t(triple.second)],
                          rules[size_t(triple.end)]);
}

bool ContainsMarker(QStringView text, QStringView marker) {
    if (text.isEmpty())
        return false;
    return marker.isEmpty() || text.contains(marker);
}

QString ExtractCategoryId(const QString& page, const RuleTable& rules) {
    QString id;
    for (const rule_slot::CutTriple triple : rule_slot::CategoryIdCuts) {
        id = CutBySlots(page, rules, triple);
        if (!CutFoundNothing(id))
            break;
    }
    return TrimBlanks(id);
}

QString ExtractTitle(const QString& page, const RuleTable& rules) {
    QString title;
    for (const rule_slot::CutTriple triple : rule_slot::TitleCuts) {
        title = CutBySlots(page, rules, triple);
        if (!CutFoundNothing(title))
            break;
    }
    for (const int slot : rule_slot::TitleRemovals) {
        const QString& removed = rules[size_t(slot)];
        if (!removed.isEmpty())
            title.remove(removed);
    }
    return TrimBlanks(title);
}

} // namespace limu

#include "query/rule_table.h"

#include "text/marker_cuts.h"
#include "text/text_rules.h"

namespace limu {

namespace {

constexpr QChar kSeparator = u'#';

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

QString CutWithTriple(const QString& page, const RuleTable& rules, int first) {
    return ThreeMarkerCut(page, rules[first], rules[first + 1], rules[first + 2]);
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
        const qsizetype valueEnd = text.indexOf(kSeparator, pos);
        if (valueEnd < 0)
            break;
        const qsizetype indexEnd = text.indexOf(kSeparator, valueEnd + 1);
        if (indexEnd < 0)
            break;
        const int slot = SlotIndex(text.mid(valueEnd + 1, indexEnd - valueEnd - 1));
        if (slot >= 0)
            rules[slot] = text.mid(pos, valueEnd - pos).toString();
        pos = indexEnd + 1;
    }
    return rules;
}

bool ContainsMarker(QStringView text, QStringView marker) {
    if (text.isEmpty())
        return false;
    return marker.isEmpty() || text.contains(marker);
}

QString ExtractCategoryId(const QString& page, const RuleTable& rules) {
    QString id = CutWithTriple(page, rules, 0);
    if (CutFoundNothing(id))
        id = CutWithTriple(page, rules, 3);
    if (CutFoundNothing(id))
        id = CutWithTriple(page, rules, 6);
    return TrimBlanks(id);
}

QString ExtractTitle(const QString& page, const RuleTable& rules) {
    QString title = CutWithTriple(page, rules, 9);
    if (CutFoundNothing(title))
        title = CutWithTriple(page, rules, 12);
    for (const int slot : {15, 16, 17}) {
        if (!rules[slot].isEmpty())
            title.remove(rules[slot]);
    }
    return TrimBlanks(title);
}

} // namespace limu

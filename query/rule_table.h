#pragma once

#include <QString>
#include <QStringView>
#include <array>

namespace limu {

// The page-parsing markers and addresses the data server supplies for one operation.
using RuleTable = std::array<QString, 100>;

// Pairs of value and slot index, each followed by "#". A pair whose index is not a decimal
// number from 0 to 99 is dropped; a later pair for a slot replaces an earlier one; a trailing
// value without an index is ignored. Values are stored verbatim.
RuleTable ParseRuleTable(const QString& body);

// The one containment test on rule slots: false for an empty text, true for an empty marker.
bool ContainsMarker(QStringView text, QStringView marker);
inline bool ContainsMarker(const QString& text, const QString& marker) {
    return ContainsMarker(QStringView(text), QStringView(marker));
}

// The category id cut by the first of the triples 0-2, 3-5, 6-8 whose cut is not empty once
// stripped of quotes and controls; trimmed of blanks.
QString ExtractCategoryId(const QString& page, const RuleTable& rules);

// The title cut by triple 9-11, else 12-14; the texts of slots 15, 16 and 17 removed in that
// order; trimmed of blanks.
QString ExtractTitle(const QString& page, const RuleTable& rules);

} // namespace limu

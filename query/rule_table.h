#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <array>

namespace limu {

// The page-parsing markers and addresses the data server supplies for one operation.
using RuleTable = std::array<QString, 100>;

// What each slot of a RuleTable means. The numbers are those of the rule response, the data
// server's wire format; the program names them only here.
namespace rule_slot {

// The slots of one cut: the text after the first marker, then after the second, up to the end
// marker (ThreeMarkerCut).
struct CutTriple {
    int first;
    int second;
    int end;
};

// The category id of an item page: the first of these whose cut finds something.
inline constexpr CutTriple CategoryIdCuts[] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}};
// The item title of an item page: the first cut, else the second; then the texts of the three
// removal slots are taken out of it, every occurrence, in this order.
inline constexpr CutTriple TitleCuts[] = {{9, 10, 11}, {12, 13, 14}};
inline constexpr int TitleRemovals[] = {15, 16, 17};
// The marketplace's category page: its address up to the category id, the marker that shows
// the page is usable (also the first marker of the first path cut), the two path cuts (the
// second tried only when its second marker is on the page), and the frozen-category marker.
inline constexpr int CategoryPageAddress = 18;
inline constexpr int CategoryPageMarker = 19;
inline constexpr CutTriple FirstPathCut = {19, 20, 21};
inline constexpr CutTriple SecondPathCut = {22, 23, 24};
inline constexpr int SecondPathMarker = SecondPathCut.second;
inline constexpr int FrozenMarker = 28;
// The item id of a mobile item page.
inline constexpr CutTriple MobileItemIdCut = {25, 26, 27};
// The extensions of the rules: they mean something only in an operation whose rules hold
// ExtensionsOnValue in this slot exactly.
inline constexpr int Extensions = 29;
inline constexpr QLatin1String ExtensionsOnValue("ext1", 4);
// Further texts that mark a blocked page; an empty slot marks nothing.
inline constexpr int BlockedPageMarkers[] = {30, 31, 32, 33, 34};
// RenderedReadOnValue here: a page whose category id the cuts do not find is read once more as
// the hidden browser renders it.
inline constexpr int RenderedRead = 35;
inline constexpr QLatin1String RenderedReadOnValue("1", 1);
// Kept for later extensions; they mean nothing yet.
inline constexpr int FirstReservedExtension = 36;
inline constexpr int LastReservedExtension = 49;
// The highest item index a batch run processes, as a decimal whole number.
inline constexpr int BatchItemLimit = 89;

} // namespace rule_slot

// Pairs of value and slot index, each followed by "#". A pair whose index is not a decimal
// number from 0 to 99 is dropped; a later pair for a slot replaces an earlier one; a trailing
// value without an index is ignored. Values are stored verbatim.
RuleTable ParseRuleTable(const QString& body);

// The cut of one triple of slots (ThreeMarkerCut).
QString CutBySlots(const QString& page, const RuleTable& rules, rule_slot::CutTriple triple);

// The one containment test on rule slots: false for an empty text, true for an empty marker.
bool ContainsMarker(QStringView text, QStringView marker);
inline bool ContainsMarker(const QString& text, const QString& marker) {
    return ContainsMarker(QStringView(text), QStringView(marker));
}

// The category id cut by the first of the category-id triples whose cut is not empty once
// stripped of quotes and controls; trimmed of blanks.
QString ExtractCategoryId(const QString& page, const RuleTable& rules);

// The title cut by the first title triple, else the second; the removal texts taken out in
// their order; trimmed of blanks.
QString ExtractTitle(const QString& page, const RuleTable& rules);

} // namespace limu

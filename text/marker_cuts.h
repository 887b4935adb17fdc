#pragma once

#include <QString>
#include <QStringView>

namespace limu {

// Values are cut out of page texts between plain markers; pages are never parsed as HTML.
// Every search is exact, case-sensitive and finds the first occurrence.

// The text after FirstMarker, then after SecondMarker, up to EndMarker. Blank first and second
// markers are skipped; a blank end marker or any marker not found gives the empty text.
QString ThreeMarkerCut(const QString& text, const QString& firstMarker, const QString& secondMarker,
                       const QString& endMarker);
QStringView ThreeMarkerCutView(QStringView text, QStringView firstMarker, QStringView secondMarker,
                               QStringView endMarker);

// The text between the first StartMarker and the first EndMarker, both searched from the start;
// empty unless the end marker's first occurrence lies past the start marker with something
// between them.
QString TwoMarkerCut(const QString& text, const QString& startMarker, const QString& endMarker);
QStringView TwoMarkerCutView(QStringView text, QStringView startMarker, QStringView endMarker);

// The emptiness test of a cut: trims blanks, then drops tabs, line breaks and quotes.
QString StripQuotesAndControls(const QString& text);

} // namespace limu

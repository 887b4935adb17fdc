#include "text/marker_cuts.h"

#include "text/text_rules.h"

namespace limu {

namespace {

// Narrows work to what follows marker; a marker not found leaves nothing. Blank markers are
// skipped so that a rule slot holding only spaces does not constrain the cut.
bool SkipPast(QStringView& work, QStringView marker) {
    if (IsBlank(marker))
        return true;
    const qsizetype at = work.indexOf(marker);
    if (at < 0)
        return false;
    work = work.mid(at + marker.size());
    return true;
}

} // namespace

QStringView ThreeMarkerCutView(QStringView text, QStringView firstMarker, QStringView secondMarker,
                               QStringView endMarker) {
    if (IsBlank(endMarker))
        return {};
    QStringView work = text;
    if (!SkipPast(work, firstMarker) || !SkipPast(work, secondMarker))
        return {};
    const qsizetype end = work.indexOf(endMarker);
    if (end < 0)
        return {};
    return work.left(end);
}

QString ThreeMarkerCut(const QString& text, const QString& firstMarker, const QString& secondMarker,
                       const QString& endMarker) {
    return ThreeMarkerCutView(text, firstMarker, secondMarker, endMarker).toString();
}

QStringView TwoMarkerCutView(QStringView text, QStringView startMarker, QStringView endMarker) {
    if (text.isEmpty())
        return {};
    const qsizetype start = text.indexOf(startMarker);
    const qsizetype end = text.indexOf(endMarker);
    if (start < 0 || end < 0)
        return {};
    const qsizetype from = start + startMarker.size();
    if (end <= from)
        return {};
    return text.mid(from, end - from);
}

QString TwoMarkerCut(const QString& text, const QString& startMarker, const QString& endMarker) {
    return TwoMarkerCutView(text, startMarker, endMarker).toString();
}

QString StripQuotesAndControls(const QString& text) {
    QString t = TrimBlanks(text);
    if (t.isEmpty())
        return t;
    for (const QChar c : {QChar(u'\t'), QChar(u'\n'), QChar(u'\r'), QChar(u'"'), QChar(u'\'')})
        t.remove(c);
    return t;
}

} // namespace limu

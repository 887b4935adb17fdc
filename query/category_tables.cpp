#include "query/category_tables.h"

#include "query/table_format.h"
#include "query/table_text.h"
#include "text/marker_cuts.h"

namespace limu {

namespace tf = table_format;

LeafRecord FindLeafRecord(QStringView partText, QStringView categoryId) {
    QString key;
    key.reserve(categoryId.size() + 2);
    key.append(QChar(tf::RecordSeparator));
    key.append(categoryId);
    key.append(QChar(tf::IdEnd));

    LeafRecord record;
    const qsizetype at = partText.indexOf(key);
    if (at < 0)
        return record;
    record.found = true;
    // The body begins with the id's end mark and runs up to the next record's separator.
    const QStringView rest = partText.mid(at + key.size() - 1);
    const qsizetype end = rest.indexOf(QChar(tf::RecordSeparator));
    if (end < 0)
        return record;
    record.complete = true;
    const QStringView body = rest.left(end);
    const QChar keyStart(tf::PrefixKeyStart);
    const QChar keyEnd(tf::PrefixKeyEnd);
    record.prefixKey =
        TwoMarkerCutView(body, QStringView(&keyStart, 1), QStringView(&keyEnd, 1)).toString();
    const qsizetype keyEndAt = body.indexOf(keyEnd);
    record.leafText = (keyEndAt < 0 ? body : body.mid(keyEndAt + 1)).toString();
    return record;
}

QString LookupPrefix(QStringView prefixTable, QStringView prefixKey) {
    QString needle;
    needle.reserve(prefixKey.size() + 2);
    needle.append(QChar(tf::PrefixKeyStart));
    needle.append(prefixKey);
    needle.append(QChar(tf::PrefixKeyEnd));

    const qsizetype at = prefixTable.indexOf(needle);
    if (at < 0)
        return {};
    const QStringView rest = prefixTable.mid(at + needle.size());
    const qsizetype end = rest.indexOf(QChar(tf::PrefixKeyStart));
    if (end < 0)
        return {};
    return DecodeTableText(rest.left(end));
}

QString CategoryPathText(const QString& prefix, const QString& leaf) {
    QString path = prefix + leaf;
    path.replace(QChar(tf::LevelMark), tf::LevelSeparator);
    return path;
}

} // namespace limu

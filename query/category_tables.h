#pragma once

#include <QString>
#include <QStringView>

namespace limu {

// What a LeafTable part holds for one category id.
struct LeafRecord {
    bool found = false;    // the part holds the id's key
    bool complete = false; // a record separator ends the record; without one it has no body
    QString prefixKey;     // the key of the record's PrefixTable entry (may be empty)
    QString leafText;      // the leaf half of the path, still encoded
};

// Looks the id up by its exact key (separator, id, "*"), so that id 12 never matches 123.
LeafRecord FindLeafRecord(QStringView partText, QStringView categoryId);
inline LeafRecord FindLeafRecord(const QString& partText, const QString& categoryId) {
    return FindLeafRecord(QStringView(partText), QStringView(categoryId));
}

// The decoded prefix text stored under prefixKey, or the empty text when there is no such
// record or it is not ended by the next record.
QString LookupPrefix(QStringView prefixTable, QStringView prefixKey);
inline QString LookupPrefix(const QString& prefixTable, const QString& prefixKey) {
    return LookupPrefix(QStringView(prefixTable), QStringView(prefixKey));
}

// The path as shown: the decoded prefix and leaf texts joined, every level mark shown as "==>".
QString CategoryPathText(const QString& prefix, const QString& leaf);

} // namespace limu

#include "tools/tables/retired_leaves.h"

#include "query/category_tables.h"
#include "query/table_format.h"
#include "query/table_text.h"
#include "tools/tables/table_files.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>

namespace limu::tools {

namespace tf = limu::table_format;

namespace {

bool IdLess(const LeafPath& a, const LeafPath& b) {
    return a.id.size() != b.id.size() ? a.id.size() < b.id.size() : a.id < b.id;
}

// Every record of the parts, each looked up on its own span (it and the next record start).
OlderLeaves LeavesOfTables(const QString& folder) {
    OlderLeaves older;
    const TableFilesRead read = ReadTableFiles(folder);
    older.errors = read.errors;
    if (!older.errors.isEmpty())
        return older;
    const TableTexts& texts = read.texts;
    // The prefix records by key, each with the record start after it.
    QHash<QString, QStringView> prefixes;
    const QString& prefixTable = texts.prefixTable;
    for (qsizetype at = prefixTable.indexOf(QChar(tf::PrefixKeyStart)); at >= 0;) {
        const qsizetype next = prefixTable.indexOf(QChar(tf::PrefixKeyStart), at + 1);
        if (next < 0)
            break;
        const qsizetype keyEnd = prefixTable.indexOf(QChar(tf::PrefixKeyEnd), at + 1);
        if (keyEnd > at && keyEnd < next) {
            const QString key = prefixTable.mid(at + 1, keyEnd - at - 1);
            prefixes.insert(key, QStringView(prefixTable).mid(at, next - at + 1));
        }
        at = next;
    }
    QSet<QString> seen;
    for (const QString& part : texts.parts) {
        for (qsizetype at = part.indexOf(QChar(tf::RecordSeparator)); at >= 0;) {
            const qsizetype next = part.indexOf(QChar(tf::RecordSeparator), at + 1);
            if (next < 0)
                break;
            const qsizetype idEnd = part.indexOf(QChar(tf::IdEnd), at + 1);
            if (idEnd > at && idEnd < next) {
                const QString id = part.mid(at + 1, idEnd - at - 1);
                const LeafRecord record =
                    FindLeafRecord(QStringView(part).mid(at, next - at + 1), QStringView(id));
                if (record.found && record.complete && !seen.contains(id)) {
                    seen.insert(id);
                    const QString prefix =
                        LookupPrefix(prefixes.value(record.prefixKey), record.prefixKey);
                    LeafPath leaf;
                    leaf.id = id;
                    leaf.levels = CategoryPathText(prefix, DecodeTableText(record.leafText))
                                      .split(QStringLiteral("==>"));
                    older.leaves.append(leaf);
                }
            }
            at = next;
        }
    }
    if (older.leaves.isEmpty())
        older.errors.append(QStringLiteral("%1: the tables hold no leaf").arg(folder));
    std::sort(older.leaves.begin(), older.leaves.end(), IdLess);
    return older;
}

} // namespace

OlderLeaves ReadOlderLeaves(const QString& path, const Replacements& replacements) {
    if (QFileInfo(path).isDir())
        return LeavesOfTables(path);
    OlderLeaves older;
    const CategoryExport exported = ReadCategoryExport(path);
    const CategoryTree tree = BuildCategoryTree(exported.categories, replacements);
    for (const QString& error : exported.errors + tree.errors)
        older.errors.append(QStringLiteral("%1: %2").arg(path, error));
    if (older.errors.isEmpty()) {
        older.leaves = tree.leaves;
        for (LeafPath& leaf : older.leaves)
            leaf.line = 0; // lines of another file
        std::sort(older.leaves.begin(), older.leaves.end(), IdLess);
    }
    return older;
}

QList<LeafPath> RetiredFrom(const QList<LeafPath>& current, const QList<LeafPath>& older) {
    QSet<QString> present;
    for (const LeafPath& leaf : current)
        present.insert(leaf.id);
    QList<LeafPath> retired;
    for (const LeafPath& leaf : older) {
        if (!present.contains(leaf.id))
            retired.append(leaf);
    }
    return retired;
}

} // namespace limu::tools

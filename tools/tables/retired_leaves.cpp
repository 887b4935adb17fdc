#include "tools/tables/retired_leaves.h"

#include "query/category_index.h"
#include "query/table_format.h"
#include "tools/tables/table_files.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace limu::tools {

namespace tf = limu::table_format;

namespace {

bool IdLess(const LeafPath& a, const LeafPath& b) {
    return a.id.size() != b.id.size() ? a.id.size() < b.id.size() : a.id < b.id;
}

// The leaves the program's lookup resolves from the tables, with the paths it shows.
OlderLeaves LeavesOfTables(const QString& folder) {
    OlderLeaves older;
    const TableFilesRead read = ReadTableFiles(folder);
    older.errors = read.errors;
    if (!older.errors.isEmpty())
        return older;
    for (const TableLeaf& resolved : ResolvableLeaves(read.asReceived())) {
        LeafPath leaf;
        leaf.id = resolved.id;
        leaf.levels = resolved.plainPath.split(QChar(tf::LevelMark));
        older.leaves.append(leaf);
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

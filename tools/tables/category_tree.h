#pragma once

#include "tools/tables/category_export.h"
#include "tools/tables/replacements.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace limu::tools {

// The category path of one leaf: the names from the top level down to the leaf itself.
struct LeafPath {
    QString id;
    QStringList levels;
    int line = 0;
};

struct CategoryTree {
    QList<LeafPath> leaves; // in export order
    int deletedLeaves = 0;  // leaves the export flags deleted: among the leaves, or left out
    int categoryCount = 0;
    int childlessParents = 0; // flagged as parents, yet no category names them; not leaves
    QStringList errors;
};

// Leaves are the categories the export flags as no parent. Every name must be non-blank, free
// of "^" (it stands for the level separator in the tables) and storable in GBK once the
// replacements are applied; every problem is an error that names its category. Leaves whose
// status is deleted are leaves like any other unless dropped.
enum class DeletedLeaves { Keep, Drop };
CategoryTree BuildCategoryTree(const QList<Category>& categories, const Replacements& replacements,
                               DeletedLeaves deleted = DeletedLeaves::Keep);

// "A==>B==>C", the path as the program shows it.
QString DisplayPath(const QStringList& levels);

// "cid 123 "name" (line 4)", how errors name a category.
QString DescribeCategory(const QString& id, const QString& name, int line);

} // namespace limu::tools

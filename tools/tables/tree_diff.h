#pragma once

#include "tools/tables/category_export.h"
#include "tools/tables/part_plan.h"
#include "tools/tables/replacements.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace limu::tools {

// One difference between two exports. Leaves are the categories flagged 0 whose status is not
// deleted.
struct TreeChange {
    enum class Kind {
        Added,        // a leaf the old export lacks or had deleted ("was deleted")
        Retired,      // a leaf of the old export that the new one flags deleted or lacks ("gone")
        Renamed,      // any category whose own name changed
        Moved,        // any category under a new parent
        LeafToParent, // a leaf of the old export that is a parent in the new one
        ParentToLeaf, // the other way round
        PathChanged,  // a leaf in both whose path changed only through a parent above it
    };
    Kind kind = Kind::Added;
    QString id;
    QString oldPath; // "A==>B==>C", empty when the export lacks the category
    QString newPath;
    QString part; // tblm_f2_Nd.txt the record is in (new tables, else old), empty for a parent
    QString note;
};

struct TreeDiff {
    QList<TreeChange> changes; // by kind, then ascending cid
    QStringList changedFiles;  // of the five files built with the same options
    QStringList errors;        // an export that cannot be read or is not a tree
    QStringList notes;         // what could not be compared, and why
};

// What changed from oldTree to newTree. The table files of both are built in memory with the
// replacements and the plan that build would be given, and compared.
TreeDiff DiffTrees(const QList<Category>& oldTree, const QList<Category>& newTree,
                   const Replacements& replacements, const PartPlan& plan);

QString KindName(TreeChange::Kind kind); // "added", "retired", …, "path"
QList<TreeChange::Kind> AllKinds();

} // namespace limu::tools

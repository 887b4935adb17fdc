#include "tools/tables/tree_diff.h"

#include "tools/tables/category_tree.h"
#include "tools/tables/table_builder.h"
#include "tools/tables/table_files.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace limu::tools {

namespace {

// One export, indexed, with the path of every category (parents too).
struct IndexedTree {
    QHash<QString, Category> byId;
    QHash<QString, QString> paths;
    QHash<QString, QString> parts; // leaf id -> file name, when the tree builds
    TableTexts texts;
    bool built = false;
};

bool IsLeaf(const Category& category) {
    return !category.isParent && !category.deleted;
}

IndexedTree Index(const QList<Category>& categories, const Replacements& replacements,
                  const PartPlan& plan, const QString& label, TreeDiff* diff) {
    IndexedTree tree;
    for (const Category& category : categories) {
        if (tree.byId.contains(category.id)) {
            diff->errors.append(QStringLiteral("%1: cid %2 on lines %3 and %4")
                                    .arg(label, category.id)
                                    .arg(tree.byId.value(category.id).line)
                                    .arg(category.line));
            continue;
        }
        tree.byId.insert(category.id, category);
    }
    for (const Category& category : categories) {
        QStringList levels;
        QString at = category.id;
        while (at != QLatin1String("0")) {
            const auto found = tree.byId.constFind(at);
            if (found == tree.byId.constEnd() || levels.size() > tree.byId.size()) {
                diff->errors.append(QStringLiteral("%1: cid %2 (line %3) has no path to the top")
                                        .arg(label, category.id)
                                        .arg(category.line));
                break;
            }
            levels.prepend(found->name);
            at = found->parentId;
        }
        tree.paths.insert(category.id, DisplayPath(levels));
    }
    if (!diff->errors.isEmpty())
        return tree;

    const CategoryTree leaves = BuildCategoryTree(categories, replacements);
    if (!leaves.errors.isEmpty()) {
        diff->notes.append(QStringLiteral("%1 does not build (%2); its files are not compared")
                               .arg(label, leaves.errors.first()));
        return tree;
    }
    const Placement placement = PlaceLeaves(leaves.leaves, plan);
    const BuiltTables built = BuildTables(leaves.leaves, placement);
    if (!placement.errors.isEmpty() || !built.errors.isEmpty()) {
        diff->notes.append(
            QStringLiteral("%1 does not build; its files are not compared").arg(label));
        return tree;
    }
    const QStringList names = TableFileNames();
    for (const TableRecord& record : built.records)
        tree.parts.insert(record.id, names.value(record.part + 1));
    tree.texts = built.texts;
    tree.built = true;
    return tree;
}

} // namespace

QString KindName(TreeChange::Kind kind) {
    switch (kind) {
    case TreeChange::Kind::Added:
        return QStringLiteral("added");
    case TreeChange::Kind::Retired:
        return QStringLiteral("retired");
    case TreeChange::Kind::Renamed:
        return QStringLiteral("renamed");
    case TreeChange::Kind::Moved:
        return QStringLiteral("moved");
    case TreeChange::Kind::LeafToParent:
        return QStringLiteral("leaf-to-parent");
    case TreeChange::Kind::ParentToLeaf:
        return QStringLiteral("parent-to-leaf");
    case TreeChange::Kind::PathChanged:
        return QStringLiteral("path");
    }
    return {};
}

QList<TreeChange::Kind> AllKinds() {
    using Kind = TreeChange::Kind;
    return {Kind::Added,        Kind::Retired,      Kind::Renamed,    Kind::Moved,
            Kind::LeafToParent, Kind::ParentToLeaf, Kind::PathChanged};
}

TreeDiff DiffTrees(const QList<Category>& oldTree, const QList<Category>& newTree,
                   const Replacements& replacements, const PartPlan& plan) {
    TreeDiff diff;
    const IndexedTree before = Index(oldTree, replacements, plan, QStringLiteral("OLD"), &diff);
    const IndexedTree after = Index(newTree, replacements, plan, QStringLiteral("NEW"), &diff);
    if (!diff.errors.isEmpty())
        return diff;

    using Kind = TreeChange::Kind;
    auto add = [&](Kind kind, const QString& id, const QString& note = {}) {
        TreeChange change;
        change.kind = kind;
        change.id = id;
        change.oldPath = before.paths.value(id);
        change.newPath = after.paths.value(id);
        change.part = after.parts.value(id, before.parts.value(id));
        change.note = note;
        diff.changes.append(change);
    };

    QSet<QString> ids;
    for (auto it = before.byId.constBegin(); it != before.byId.constEnd(); ++it)
        ids.insert(it.key());
    for (auto it = after.byId.constBegin(); it != after.byId.constEnd(); ++it)
        ids.insert(it.key());
    for (const QString& id : ids) {
        const auto was = before.byId.constFind(id);
        const auto is = after.byId.constFind(id);
        const bool inOld = was != before.byId.constEnd();
        const bool inNew = is != after.byId.constEnd();
        if (!inOld) {
            if (IsLeaf(*is))
                add(Kind::Added, id);
            continue;
        }
        if (!inNew) {
            if (IsLeaf(*was))
                add(Kind::Retired, id, QStringLiteral("gone"));
            continue;
        }
        bool ownChange = false;
        if (was->name != is->name) {
            add(Kind::Renamed, id);
            ownChange = true;
        }
        if (was->parentId != is->parentId) {
            add(Kind::Moved, id,
                QStringLiteral("parent %1 -> %2").arg(was->parentId, is->parentId));
            ownChange = true;
        }
        if (!was->isParent && is->isParent) {
            add(Kind::LeafToParent, id);
        } else if (was->isParent && !is->isParent) {
            add(Kind::ParentToLeaf, id);
        } else if (IsLeaf(*was) && !IsLeaf(*is)) {
            add(Kind::Retired, id, QStringLiteral("deleted"));
        } else if (!IsLeaf(*was) && IsLeaf(*is)) {
            add(Kind::Added, id, QStringLiteral("was deleted"));
        } else if (IsLeaf(*is) && !ownChange && before.paths.value(id) != after.paths.value(id)) {
            add(Kind::PathChanged, id);
        }
    }
    std::sort(diff.changes.begin(), diff.changes.end(),
              [](const TreeChange& a, const TreeChange& b) {
                  if (a.kind != b.kind)
                      return a.kind < b.kind;
                  return a.id.size() != b.id.size() ? a.id.size() < b.id.size() : a.id < b.id;
              });

    if (before.built && after.built) {
        const QStringList names = TableFileNames();
        if (before.texts.prefixTable != after.texts.prefixTable)
            diff.changedFiles.append(names.value(0));
        for (int part = 0; part < LeafPartCount; ++part) {
            if (before.texts.parts[size_t(part)] != after.texts.parts[size_t(part)])
                diff.changedFiles.append(names.value(part + 1));
        }
    }
    return diff;
}

} // namespace limu::tools

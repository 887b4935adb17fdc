#include "tools/tables/category_tree.h"

#include "text/text_rules.h"
#include "tools/common/gbk.h"

#include <QHash>

namespace limu::tools {

namespace {

QString CodeName(char16_t unit) {
    return QStringLiteral("U+%1").arg(uint(unit), 4, 16, QLatin1Char('0')).toUpper();
}

void CheckName(const Category& category, const QString& name, QStringList* errors) {
    const QString who = DescribeCategory(category.id, name, category.line);
    if (IsBlank(name))
        errors->append(who + QStringLiteral(": blank name"));
    if (name.contains(QLatin1Char('^')))
        errors->append(who + QStringLiteral(": \"^\" in a name would show as a level separator"));
    const qsizetype bad = FirstUnstorableInGbk(name);
    if (bad >= 0) {
        const QString code = CodeName(name.at(bad).unicode());
        errors->append(who + QStringLiteral(": %1 has no GBK form; pass --replace %1=U+XXXX to "
                                            "replace it (or --replace %1= to drop it)")
                                 .arg(code));
    }
}

} // namespace

QString DisplayPath(const QStringList& levels) {
    return levels.join(QStringLiteral("==>"));
}

QString DescribeCategory(const QString& id, const QString& name, int line) {
    return QStringLiteral("cid %1 \"%2\" (line %3)").arg(id, name).arg(line);
}

CategoryTree BuildCategoryTree(const QList<Category>& categories, const Replacements& replacements,
                               DeletedLeaves deleted) {
    CategoryTree tree;
    tree.categoryCount = int(categories.size());

    QHash<QString, qsizetype> byId;
    QStringList names;
    names.reserve(categories.size());
    for (qsizetype i = 0; i < categories.size(); ++i) {
        const Category& category = categories[i];
        names.append(ApplyReplacements(category.name, replacements));
        if (category.id == QLatin1String("0")) {
            tree.errors.append(DescribeCategory(category.id, names.last(), category.line) +
                               QStringLiteral(": cid 0 stands for \"no parent\""));
            continue;
        }
        if (byId.contains(category.id)) {
            const Category& first = categories[byId.value(category.id)];
            tree.errors.append(DescribeCategory(category.id, names.last(), category.line) +
                               QStringLiteral(": cid already used on line %1").arg(first.line));
            continue;
        }
        byId.insert(category.id, i);
        CheckName(category, names.last(), &tree.errors);
    }

    QHash<QString, int> childCount;
    for (const Category& category : categories) {
        if (category.parentId == QLatin1String("0"))
            continue;
        const auto parent = byId.constFind(category.parentId);
        if (parent == byId.constEnd()) {
            tree.errors.append(
                DescribeCategory(category.id, category.name, category.line) +
                QStringLiteral(": parent %1 is not in the export").arg(category.parentId));
            continue;
        }
        const Category& parentCategory = categories[*parent];
        if (!parentCategory.isParent) {
            tree.errors.append(
                DescribeCategory(category.id, category.name, category.line) +
                QStringLiteral(": parent %1 is flagged as a leaf").arg(category.parentId));
        }
        ++childCount[category.parentId];
    }
    if (!tree.errors.isEmpty())
        return tree;

    // Paths of the parents, built once each; a parent chain longer than the export is a cycle.
    QHash<qsizetype, QStringList> parentPaths;
    auto pathOf = [&](qsizetype index, QStringList* levels) {
        QList<qsizetype> chain;
        qsizetype at = index;
        while (true) {
            const auto known = parentPaths.constFind(at);
            if (known != parentPaths.constEnd()) {
                *levels = *known;
                break;
            }
            chain.append(at);
            if (chain.size() > categories.size())
                return false;
            const QString& parentId = categories[at].parentId;
            if (parentId == QLatin1String("0")) {
                levels->clear();
                break;
            }
            at = byId.value(parentId);
        }
        for (qsizetype i = chain.size() - 1; i >= 0; --i) {
            levels->append(names[chain[i]]);
            if (i > 0)
                parentPaths.insert(chain[i], *levels);
        }
        return true;
    };

    for (qsizetype i = 0; i < categories.size(); ++i) {
        const Category& category = categories[i];
        if (category.isParent) {
            if (!childCount.contains(category.id))
                ++tree.childlessParents;
            continue;
        }
        if (category.deleted) {
            ++tree.deletedLeaves;
            if (deleted == DeletedLeaves::Drop)
                continue;
        }
        LeafPath leaf;
        leaf.id = category.id;
        leaf.line = category.line;
        if (!pathOf(i, &leaf.levels)) {
            tree.errors.append(DescribeCategory(category.id, names[i], category.line) +
                               QStringLiteral(": its parents form a cycle"));
            continue;
        }
        tree.leaves.append(leaf);
    }
    return tree;
}

} // namespace limu::tools

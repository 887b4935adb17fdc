#include "batch/category_distribution.h"

#include "batch/sheet_columns.h"

#include <QHash>
#include <algorithm>

namespace limu {

namespace {

// Collects the groups of one kind in the order their first rows come.
class Grouping {
public:
    explicit Grouping(CategoryGroup::Kind kind)
        : kind_(kind) {}

    void add(const QString& name, int row) {
        auto found = indexOf_.constFind(name);
        if (found == indexOf_.constEnd()) {
            found = indexOf_.insert(name, groups_.size());
            groups_.append(CategoryGroup{kind_, name, {}, 0});
        }
        groups_[*found].rows.append(row);
    }

    QList<CategoryGroup> sorted(int counted) && {
        // Stable: groups of the same count stay in the order of their first rows.
        std::stable_sort(
            groups_.begin(), groups_.end(),
            [](const CategoryGroup& a, const CategoryGroup& b) { return a.count() > b.count(); });
        for (CategoryGroup& group : groups_)
            group.share = counted > 0 ? double(group.count()) / counted : 0;
        return std::move(groups_);
    }

private:
    CategoryGroup::Kind kind_;
    QList<CategoryGroup> groups_;
    QHash<QString, qsizetype> indexOf_;
};

bool HoldsAnything(const QStringList& cells) {
    return std::any_of(cells.begin(), cells.end(), [](const QString& c) { return !c.isEmpty(); });
}

} // namespace

QString TopLevelCategory(const QString& path) {
    const qsizetype end = path.indexOf(QStringLiteral("==>"));
    return end < 0 ? path : path.left(end);
}

CategoryDistribution DistributeCategories(const TableRows& rows) {
    CategoryDistribution distribution;
    Grouping topLevels(CategoryGroup::Kind::TopLevel);
    Grouping paths(CategoryGroup::Kind::Path);
    Grouping reasons(CategoryGroup::Kind::Reason);
    for (qsizetype at = 1; at < rows.size(); ++at) {
        const QStringList& cells = rows.at(at);
        if (!HoldsAnything(cells))
            continue;
        const int row = static_cast<int>(at) + 1;
        ++distribution.counted;
        const QString path = cells.value(sheet_column::Path - 1);
        if (path.isEmpty()) {
            reasons.add(cells.value(sheet_column::Remark - 1), row);
            continue;
        }
        ++distribution.withPath;
        topLevels.add(TopLevelCategory(path), row);
        paths.add(path, row);
    }
    distribution.topLevels = std::move(topLevels).sorted(distribution.counted);
    distribution.paths = std::move(paths).sorted(distribution.counted);
    distribution.reasons = std::move(reasons).sorted(distribution.counted);
    return distribution;
}

QString GroupLabel(const CategoryGroup& group) {
    if (group.kind != CategoryGroup::Kind::Reason)
        return group.name;
    return QStringLiteral("无类目：") +
           (group.name.isEmpty() ? QStringLiteral("未注明原因") : group.name);
}

} // namespace limu

#pragma once

#include "batch/sheet_text.h"

#include <QList>
#include <QString>

namespace limu {

// One group of a results table's rows: the rows under one top-level category, under one full
// path, or, for rows without a path, with one remark.
struct CategoryGroup {
    enum class Kind { TopLevel, Path, Reason };
    Kind kind = Kind::Path;
    QString name;     // the first level, the whole path, or the remark (empty: none given)
    QList<int> rows;  // sheet rows from 1, in table order
    double share = 0; // rows.size() of the rows counted, from 0 to 1

    int count() const { return static_cast<int>(rows.size()); }
};

// How a results table's rows spread over the categories. Every row below the header that holds
// anything is counted once in each of the two ways: by its top-level category (topLevels, or
// reasons when it has no path) and by its full path (paths, or reasons). Each list is sorted by
// count, largest first; groups of the same count keep the order of their first rows.
struct CategoryDistribution {
    int counted = 0; // rows counted; every share is of this
    int withPath = 0;
    QList<CategoryGroup> topLevels;
    QList<CategoryGroup> paths;
    QList<CategoryGroup> reasons;
};

// The first level of a category path: the text before its first "==>", or the whole path.
QString TopLevelCategory(const QString& path);

// Groups the rows of a batch run's results table (row 1 the header; the path and the remark
// where sheet_column puts them). Paths and remarks are grouped by their exact text.
CategoryDistribution DistributeCategories(const TableRows& rows);

// The words a group is shown with in the window and the workbook: a category as it is, a
// reason as "无类目：" and the remark, so a reason never reads as a category.
QString GroupLabel(const CategoryGroup& group);

} // namespace limu

#pragma once

#include "batch/category_distribution.h"

#include <QSet>
#include <QWidget>

class QLabel;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace limu {

class DistributionChart;

// "类目分布": the results table's rows counted by category. A tree of the top-level categories
// with their full paths below them and the reasons of the rows without a path, each with its
// count and share; beside it the bar chart, of the top levels or of the full paths. Picking a
// group in either says which table rows it holds.
class DistributionView : public QWidget {
    Q_OBJECT
public:
    explicit DistributionView(QWidget* parent = nullptr);

    void setDistribution(const CategoryDistribution& distribution);
    const CategoryDistribution& distribution() const { return distribution_; }

    // The chart's groups: the top levels, or with fullPaths the full paths; then the reasons.
    void showFullPaths(bool fullPaths);

    QTreeWidget* tree() const { return tree_; }
    DistributionChart* chart() const { return chart_; }
    QLabel* summary() const { return summary_; }
    QRadioButton* fullPathsButton() const { return fullPaths_; }

signals:
    // Sheet rows from 1.
    void rowsChosen(const QList<int>& rows);

private:
    void fillTree();
    void fillChart();
    QTreeWidgetItem* groupItem(const CategoryGroup& group) const;

    CategoryDistribution distribution_;
    QSet<QString> collapsed_; // top levels the user folded, kept while rows come in
    QLabel* summary_;
    QRadioButton* topLevels_;
    QRadioButton* fullPaths_;
    QTreeWidget* tree_;
    DistributionChart* chart_;
};

} // namespace limu

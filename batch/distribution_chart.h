#pragma once

#include "batch/category_distribution.h"

#include <QList>
#include <QRect>
#include <QWidget>

namespace limu {

// A horizontal bar chart of category groups, drawn with QPainter: one line a group, its label
// on the left (elided in the middle when long, whole in the tool tip), its bar in proportion to
// the largest count, and the count and share after the bar. Reasons are drawn in grey, after the
// categories. It grows in height with its groups, for a scroll area to hold.
class DistributionChart : public QWidget {
    Q_OBJECT
public:
    explicit DistributionChart(QWidget* parent = nullptr);

    // The groups in the order they are drawn, top to bottom.
    void setGroups(const QList<CategoryGroup>& groups);
    const QList<CategoryGroup>& groups() const { return groups_; }

    // Where each group's bar is drawn at the widget's present size, in groups() order.
    struct BarLayout {
        QRect line;  // the group's whole line: a click anywhere on it picks the group
        QRect label; // where its label is drawn
        QRect bar;   // the bar itself; empty width for a count of 0
    };
    QList<BarLayout> barLayout() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void groupClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    int lineHeight() const;
    int groupAt(const QPoint& at) const;
    QString valueText(const CategoryGroup& group) const;

    QList<CategoryGroup> groups_;
};

} // namespace limu

#include "batch/distribution_view.h"

#include "batch/distribution_chart.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace limu {

namespace {

constexpr int RowsRole = Qt::UserRole;
constexpr int TopLevelRole = Qt::UserRole + 1;

QString ShareText(double share) {
    return QString::number(share * 100, 'f', 1) + u'%';
}

} // namespace

DistributionView::DistributionView(QWidget* parent)
    : QWidget(parent)
    , summary_(new QLabel(this))
    , topLevels_(new QRadioButton(QStringLiteral("按一级类目"), this))
    , fullPaths_(new QRadioButton(QStringLiteral("按完整类目"), this))
    , tree_(new QTreeWidget(this))
    , chart_(new DistributionChart(this)) {
    auto* title = new QLabel(QStringLiteral("<b>类目分布</b>"), this);
    auto* levels = new QButtonGroup(this);
    levels->addButton(topLevels_);
    levels->addButton(fullPaths_);
    topLevels_->setChecked(true);
    connect(fullPaths_, &QRadioButton::toggled, this, [this] { fillChart(); });

    auto* top = new QHBoxLayout;
    top->addWidget(title);
    top->addSpacing(12);
    top->addWidget(summary_, 1);
    top->addWidget(new QLabel(QStringLiteral("图表："), this));
    top->addWidget(topLevels_);
    top->addWidget(fullPaths_);

    tree_->setColumnCount(3);
    tree_->setHeaderLabels(
        {QStringLiteral("类目"), QStringLiteral("数量"), QStringLiteral("占比")});
    tree_->setRootIsDecorated(true);
    tree_->setUniformRowHeights(true);
    tree_->setTextElideMode(Qt::ElideMiddle);
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tree_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    const auto choose = [this](QTreeWidgetItem* item) {
        QList<int> rows;
        for (const QVariant& row : item->data(0, RowsRole).toList())
            rows << row.toInt();
        emit rowsChosen(rows);
    };
    // By mouse, or by Enter on the keyboard's current group.
    connect(tree_, &QTreeWidget::itemClicked, this, choose);
    connect(tree_, &QTreeWidget::itemActivated, this, choose);
    tree_->setAccessibleName(QStringLiteral("类目分布"));
    chart_->setAccessibleName(QStringLiteral("类目分布图表"));
    connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        collapsed_.insert(item->data(0, TopLevelRole).toString());
    });
    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        collapsed_.remove(item->data(0, TopLevelRole).toString());
    });

    auto* scroll = new QScrollArea(this);
    scroll->setWidget(chart_);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setBackgroundRole(QPalette::Base);
    connect(chart_, &DistributionChart::groupClicked, this,
            [this](int index) { emit rowsChosen(chart_->groups().at(index).rows); });

    auto* panes = new QSplitter(Qt::Horizontal, this);
    panes->setChildrenCollapsible(false);
    panes->addWidget(tree_);
    panes->addWidget(scroll);
    panes->setStretchFactor(0, 2);
    panes->setStretchFactor(1, 3);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addLayout(top);
    layout->addWidget(panes, 1);
    setDistribution({});
}

void DistributionView::setDistribution(const CategoryDistribution& distribution) {
    distribution_ = distribution;
    summary_->setText(QStringLiteral("共 %1 条结果：%2 条有类目，%3 条类目空白")
                          .arg(distribution.counted)
                          .arg(distribution.withPath)
                          .arg(distribution.counted - distribution.withPath));
    fillTree();
    fillChart();
}

void DistributionView::showFullPaths(bool fullPaths) {
    (fullPaths ? fullPaths_ : topLevels_)->setChecked(true);
}

QTreeWidgetItem* DistributionView::groupItem(const CategoryGroup& group) const {
    auto* item = new QTreeWidgetItem;
    // A path is shown whole below its top level: the whole path is what a seller looks for.
    const QString label = GroupLabel(group);
    item->setText(0, label);
    item->setToolTip(0, label);
    item->setText(1, QString::number(group.count()));
    item->setText(2, ShareText(group.share));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    QVariantList rows;
    for (int row : group.rows)
        rows << row;
    item->setData(0, RowsRole, rows);
    if (group.kind == CategoryGroup::Kind::Reason)
        for (int column = 0; column < 3; ++column)
            item->setForeground(column, tree_->palette().color(QPalette::PlaceholderText));
    return item;
}

void DistributionView::fillTree() {
    tree_->clear();
    for (const CategoryGroup& top : distribution_.topLevels) {
        QTreeWidgetItem* item = groupItem(top);
        item->setData(0, TopLevelRole, top.name);
        for (const CategoryGroup& path : distribution_.paths)
            if (TopLevelCategory(path.name) == top.name)
                item->addChild(groupItem(path));
        tree_->addTopLevelItem(item);
        item->setExpanded(!collapsed_.contains(top.name));
    }
    for (const CategoryGroup& reason : distribution_.reasons)
        tree_->addTopLevelItem(groupItem(reason));
}

void DistributionView::fillChart() {
    QList<CategoryGroup> groups =
        fullPaths_->isChecked() ? distribution_.paths : distribution_.topLevels;
    groups += distribution_.reasons;
    chart_->setGroups(groups);
}

} // namespace limu

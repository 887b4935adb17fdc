#include "batch/distribution_chart.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace limu {

namespace {

constexpr int Margin = 8;
constexpr int Gap = 8;         // between label, bar and value
constexpr int MinimumBar = 60; // the bars' room never shrinks below this
constexpr double MostForLabels = 0.4;

QString ShareText(double share) {
    return QString::number(share * 100, 'f', 1) + u'%';
}

} // namespace

DistributionChart::DistributionChart(QWidget* parent)
    : QWidget(parent) {
    setMouseTracking(true);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

void DistributionChart::setGroups(const QList<CategoryGroup>& groups) {
    groups_ = groups;
    updateGeometry();
    update();
}

int DistributionChart::lineHeight() const {
    return fontMetrics().height() + 10;
}

QString DistributionChart::valueText(const CategoryGroup& group) const {
    return QStringLiteral("%1（%2）").arg(group.count()).arg(ShareText(group.share));
}

QSize DistributionChart::sizeHint() const {
    return {420, 2 * Margin + std::max<int>(1, int(groups_.size())) * lineHeight()};
}

QSize DistributionChart::minimumSizeHint() const {
    return {200, sizeHint().height()};
}

QList<DistributionChart::BarLayout> DistributionChart::barLayout() const {
    const QFontMetrics metrics = fontMetrics();
    int labelWidth = 0, valueWidth = 0, largest = 0;
    for (const CategoryGroup& group : groups_) {
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(GroupLabel(group)));
        valueWidth = std::max(valueWidth, metrics.horizontalAdvance(valueText(group)));
        largest = std::max(largest, group.count());
    }
    const int inner = width() - 2 * Margin;
    // Labels take what they need up to a share of the width; the bars keep some room whatever
    // the width, so a narrow chart elides labels rather than losing its bars.
    labelWidth = std::min(labelWidth, int(inner * MostForLabels));
    labelWidth = std::max(0, std::min(labelWidth, inner - 2 * Gap - valueWidth - MinimumBar));
    const int barLeft = Margin + labelWidth + Gap;
    const int barRoom = std::max(MinimumBar, inner - labelWidth - 2 * Gap - valueWidth);

    QList<BarLayout> layout;
    const int height = lineHeight();
    for (qsizetype i = 0; i < groups_.size(); ++i) {
        const int top = Margin + int(i) * height;
        BarLayout line;
        line.line = QRect(0, top, width(), height);
        line.label = QRect(Margin, top, labelWidth, height);
        const int length =
            largest > 0 ? int(double(barRoom) * groups_[i].count() / largest + 0.5) : 0;
        line.bar = QRect(barLeft, top + 4, length, height - 8);
        layout.append(line);
    }
    return layout;
}

void DistributionChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (groups_.isEmpty()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("还没有结果"));
        return;
    }
    const QList<BarLayout> layout = barLayout();
    const QFontMetrics metrics = fontMetrics();
    const QColor categoryColour = palette().color(QPalette::Highlight);
    const QColor reasonColour(0xa0, 0xa0, 0xa0);
    for (qsizetype i = 0; i < groups_.size(); ++i) {
        const CategoryGroup& group = groups_[i];
        const BarLayout& line = layout[i];
        const bool reason = group.kind == CategoryGroup::Kind::Reason;
        painter.setPen(palette().color(reason ? QPalette::PlaceholderText : QPalette::Text));
        painter.drawText(
            line.label, Qt::AlignRight | Qt::AlignVCenter,
            metrics.elidedText(GroupLabel(group), Qt::ElideMiddle, line.label.width()));
        painter.fillRect(line.bar, reason ? reasonColour : categoryColour);
        const QRect value(line.bar.right() + 1 + Gap, line.line.top(),
                          width() - line.bar.right() - Gap - Margin, line.line.height());
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(value, Qt::AlignLeft | Qt::AlignVCenter, valueText(group));
    }
}

int DistributionChart::groupAt(const QPoint& at) const {
    const QList<BarLayout> layout = barLayout();
    for (qsizetype i = 0; i < layout.size(); ++i)
        if (layout[i].line.contains(at))
            return int(i);
    return -1;
}

void DistributionChart::mousePressEvent(QMouseEvent* event) {
    const int index = groupAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index >= 0) {
        emit groupClicked(index);
        return;
    }
    QWidget::mousePressEvent(event);
}

bool DistributionChart::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = groupAt(help->pos());
        if (index < 0) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        const CategoryGroup& group = groups_[index];
        QToolTip::showText(help->globalPos(), GroupLabel(group) + u'\n' + valueText(group), this,
                           barLayout()[index].line);
        return true;
    }
    return QWidget::event(event);
}

} // namespace limu

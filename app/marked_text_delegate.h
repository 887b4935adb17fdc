#pragma once

#include <QStyledItemDelegate>

namespace limu {

// The role under which a row holds its text as rich text, the matches marked; the display
// role keeps the plain text, which is what copying and the screen reader take.
inline constexpr int MarkedTextRole = Qt::UserRole + 1;

// Draws the rich text of MarkedTextRole in place of the plain text, where a row has one.
class MarkedTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace limu

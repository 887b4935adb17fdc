#pragma once

#include <QString>

class QLabel;

namespace limu {

// The value a result line shows: its text without the line's prefix ("商品名称：" before the
// title, "商品类目：" before the path). A text that does not begin with the prefix, such as the
// not-found text, is a value of its own and comes back whole.
QString ResultLineValue(const QString& text, const QString& prefix);

// Makes line (a result line of the main window) selectable with the mouse and the keyboard,
// and gives it a context menu: "复制" puts the value on the clipboard, "复制全部" the whole
// line as shown. Its look stays as it is.
void MakeResultLine(QLabel* line, const QString& prefix);

} // namespace limu

#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace limu {

enum class MessageAnswer { Ok, Cancel };

// The program's modal messages: no icon, the caption "栎目查询淘宝商品类目", an OK button,
// or OK and Cancel. Closing the box counts as Cancel.
void ShowMessage(QWidget* parent, const QString& text);
MessageAnswer AskOkCancel(QWidget* parent, const QString& text);

// The seam through which tests answer messages without a modal loop. While a handler is set,
// every message goes to it instead of a message box; it returns the answer to give.
using MessageHandler = std::function<MessageAnswer(const QString& text, bool withCancel)>;
void SetMessageHandler(MessageHandler handler);

} // namespace limu

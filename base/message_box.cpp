#include "base/message_box.h"

#include <QMessageBox>

namespace limu {

namespace {

MessageHandler& Handler() {
    static MessageHandler handler;
    return handler;
}

MessageAnswer Show(QWidget* parent, const QString& text, bool withCancel) {
    if (Handler())
        return Handler()(text, withCancel);
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("栎目查询淘宝商品类目"), text,
                    withCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, parent);
    box.setDefaultButton(QMessageBox::Ok);
    if (withCancel)
        box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

} // namespace

void ShowMessage(QWidget* parent, const QString& text) {
    Show(parent, text, false);
}

MessageAnswer AskOkCancel(QWidget* parent, const QString& text) {
    return Show(parent, text, true);
}

void SetMessageHandler(MessageHandler handler) {
    Handler() = std::move(handler);
}

} // namespace limu

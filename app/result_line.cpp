#include "app/result_line.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

namespace limu {

QString ResultLineValue(const QString& text, const QString& prefix) {
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

void MakeResultLine(QLabel* line, const QString& prefix) {
    line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    line->setFocusPolicy(Qt::StrongFocus); // in the Tab chain too, not only under a click
    auto* copyValue = new QAction(QStringLiteral("复制"), line);
    QObject::connect(copyValue, &QAction::triggered, line, [line, prefix] {
        QGuiApplication::clipboard()->setText(ResultLineValue(line->text(), prefix));
    });
    auto* copyLine = new QAction(QStringLiteral("复制全部"), line);
    QObject::connect(copyLine, &QAction::triggered, line,
                     [line] { QGuiApplication::clipboard()->setText(line->text()); });
    line->addAction(copyValue);
    line->addAction(copyLine);
    // In place of the text control's own menu, whose entries are in English.
    line->setContextMenuPolicy(Qt::ActionsContextMenu);
}

} // namespace limu

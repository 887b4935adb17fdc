#include "app/about_menu.h"

#include "base/message_box.h"
#include "limu/config.h"

#include <QAction>
#include <QWidget>

namespace limu {

QString AboutText() {
    return QStringLiteral("栎目查询淘宝商品类目\n版本 %1").arg(config::ProgramVersion);
}

void AddAboutMenu(QWidget* window) {
    auto* about = new QAction(QStringLiteral("关于栎目"), window);
    QObject::connect(about, &QAction::triggered, window,
                     [window] { ShowMessage(window, AboutText()); });
    window->addAction(about);
    window->setContextMenuPolicy(Qt::ActionsContextMenu);
}

} // namespace limu

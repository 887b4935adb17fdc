#include "app/find_category_menu.h"

#include "app/find_category_window.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <memory>

namespace limu {

void AddFindCategoryMenu(QWidget* window, Session& session, QLabel* pathLine,
                         std::function<QString()> currentTitle) {
    // One window for the run: closing it only hides it, so its tables stay read.
    auto found = std::make_shared<QPointer<FindCategoryWindow>>();
    auto open = [window, &session, found, currentTitle](bool prefill) {
        if (!*found)
            *found = new FindCategoryWindow(session, window);
        (*found)->open(currentTitle ? currentTitle() : QString(), prefill);
    };
    auto* find = new QAction(QStringLiteral("查找类目"), window);
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(find, &QAction::triggered, window, [open] { open(false); });
    window->addAction(find);
    window->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto* fromLine = new QAction(QStringLiteral("查找类目"), pathLine);
    QObject::connect(fromLine, &QAction::triggered, pathLine, [open] { open(true); });
    pathLine->addAction(fromLine);
}

QString NotFoundToolTip(const QString& reason) {
    const QString hint = QStringLiteral("右键选“查找类目”，按商品标题推荐类目（Ctrl+F）");
    return reason.isEmpty() ? hint : reason + QLatin1Char('\n') + hint;
}

} // namespace limu

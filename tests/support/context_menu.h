#pragma once

// Inline: it needs the widgets, and only tests that link the program's windows include this.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace limu::test {

// Right-clicks target at `at` (its own coordinates) through its window, as the user does, and
// picks entry from the context menu that opens; an empty entry, or one the menu lacks, closes
// the menu unpicked. Returns the menu's entries, or nothing when no menu opened.
inline QStringList ChooseFromContextMenu(QWidget* target, QPoint at, const QString& entry) {
    QStringList entries;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        watch.stop();
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            entries << action->text();
            if (!entry.isEmpty() && action->text() == entry)
                chosen = action;
        }
        if (chosen)
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        else
            menu->close();
    });
    watch.start();
    QWidget* window = target->window();
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, target->mapTo(window, at));
    // A menu that has not shown by now will not show; the watch must not outlive this call.
    QTest::qWait(0);
    return entries;
}

} // namespace limu::test

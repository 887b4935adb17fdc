#pragma once

// Inline: it finds the program's login windows, and only tests that link the embedded browser
// include this.

#include "login/login_window.h"

#include <QApplication>
#include <QList>

namespace limu::test {

// The login windows open now, not those already on their way out.
inline QList<LoginWindow*> OpenLoginWindows() {
    QList<LoginWindow*> windows;
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (auto* window = qobject_cast<LoginWindow*>(widget); window && !window->closing())
            windows.append(window);
    }
    return windows;
}

} // namespace limu::test

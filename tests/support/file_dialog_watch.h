#pragma once

// Inline: it needs the widgets, and only tests that link the program's windows include this.

#include <QApplication>
#include <QFileDialog>
#include <QObject>
#include <QTimer>
#include <functional>
#include <utility>

namespace limu::test {

// Calls act on the next modal file dialog once it shows, looking every 10 ms; the watch ends
// then, or with owner. Returns the watch, so that a caller can end it sooner.
inline QTimer* OnNextFileDialog(QObject* owner, std::function<void(QFileDialog*)> act) {
    auto* timer = new QTimer(owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
    return timer;
}

} // namespace limu::test

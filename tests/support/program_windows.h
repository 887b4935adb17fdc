#pragma once

// Inline: it finds the program's own windows, and only tests that link them include this.

#include "app/main_window.h"
#include "batch/results_window.h"
#include "tests/support/file_dialog_watch.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>

namespace limu::test {

// The results table a batch run showed last, or null when none is shown.
inline ResultsWindow* ShownResultsWindow() {
    ResultsWindow* shown = nullptr;
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (auto* results = qobject_cast<ResultsWindow*>(widget); results && results->isVisible())
            shown = results;
    }
    return shown;
}

// Throws away every results table still open, shown or not: the user's once shown, so nobody
// else deletes them.
inline void DeleteResultsWindows() {
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets)
        if (qobject_cast<ResultsWindow*>(widget))
            delete widget;
}

// "导入网址查询" on window with listPath picked in its file dialog, as a user does; the rows
// of the results table the run showed, or none when it showed none.
inline TableRows RunBatchFromList(MainWindow& window, const QString& listPath) {
    const QPointer<QTimer> watch = OnNextFileDialog(&window, [listPath](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(listPath);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    window.controls().Command2->click();
    delete watch.data(); // when the dialog never came
    const ResultsWindow* results = ShownResultsWindow();
    return results ? results->rows() : TableRows();
}

} // namespace limu::test

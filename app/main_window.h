#pragma once

#include "app/session.h"
#include "ui_main_window.h"

#include <QPointer>
#include <QWidget>

namespace limu {

class WebBrowser;

// Form1, the program's start-up window and its only permanent one. It carries the controls
// of the single query, the result lines, the busy panel, the report controls and the side
// buttons; the operations behind its action buttons live elsewhere and work on the controls
// directly.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(Session& session, QWidget* parent = nullptr);

    Ui::Form1& controls() { return ui; }
    Session& session() { return session_; }

    // The place of the hidden browser that follows addresses to where they end; whoever
    // needs the browser creates it in here on first use.
    QWidget* webBrowserSlot() { return ui.WebBrowser1; }

    // WebBrowser1: the hidden browser in that slot, made on first use, since a browser costs
    // much memory once it browses. It never shows a view.
    WebBrowser& hiddenBrowser();

    // Busy: the three action buttons locked and the busy panel showing text. Idle: the
    // buttons free and the panel hidden. Only one action runs at a time this way, while the
    // side buttons and the text boxes stay usable.
    void SetBusy(const QString& text);
    void SetIdle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Session& session_;
    Ui::Form1 ui;
    WebBrowser* hiddenBrowser_ = nullptr; // child of the browser slot
    QPointer<QWidget> focusBeforeBusy_;   // the action button pressed, while busy
};

} // namespace limu

#include "app/main_window.h"

#include "batch/run_batch.h"
#include "limu/config.h"
#include "login/web_browser.h"
#include "query/query_category.h"
#include "report/submit_category_report.h"
#include "text/open_web_address.h"

#include <QEvent>

namespace limu {

MainWindow::MainWindow(Session& session, QWidget* parent)
    : QWidget(parent)
    , session_(session) {
    ui.setupUi(this);
    setFixedSize(size());

    ui.Frame5->hide(); // the busy panel shows only while an operation runs
    // Only a batch run shows its progress and can be stopped; the other operations show text.
    ui.BatchProgress->hide();
    ui.BatchStop->hide();

    // The browser slot stays under Frame4, so it never takes the clicks meant for the
    // report controls it overlaps.
    ui.WebBrowser1->lower();

    // The hint texts go away at the first click, and so does anything typed, at every click.
    ui.Text2->installEventFilter(this);
    ui.Text1->installEventFilter(this);

    connect(ui.Command7, &QPushButton::clicked, this, [this] { QueryCategory(session_, *this); });
    connect(ui.Command2, &QPushButton::clicked, this, [this] { RunBatch(session_, *this); });
    connect(ui.Command8, &QPushButton::clicked, this,
            [this] { SubmitCategoryReport(session_, *this); });
    connect(ui.Command4, &QPushButton::clicked, this, [this] {
        if (session_.showLoginWindow)
            session_.showLoginWindow();
    });
    connect(ui.Command3, &QPushButton::clicked, this,
            [] { OpenWebAddress(config::CompanionSoftwarePage()); });
    connect(ui.Command6, &QPushButton::clicked, this, &QWidget::close);
}

WebBrowser& MainWindow::hiddenBrowser() {
    if (!hiddenBrowser_)
        hiddenBrowser_ = new WebBrowser(session_, ui.WebBrowser1);
    return *hiddenBrowser_;
}

void MainWindow::SetBusy(const QString& text) {
    // Disabling the focused button would pass the focus on to the report box, text selected;
    // the window holds it meanwhile and hands it back when the operation ends.
    QWidget* focused = focusWidget();
    if (focused == ui.Command7 || focused == ui.Command2 || focused == ui.Command8) {
        focusBeforeBusy_ = focused;
        setFocus(Qt::OtherFocusReason);
    }
    ui.Command7->setEnabled(false);
    ui.Command2->setEnabled(false);
    ui.Command8->setEnabled(false);
    ui.Label4->setText(text);
    ui.Frame5->show();
}

void MainWindow::SetIdle() {
    ui.Command7->setEnabled(true);
    ui.Command2->setEnabled(true);
    ui.Command8->setEnabled(true);
    ui.Frame5->hide(); // the busy panel shows only while an operation runs
    if (focusBeforeBusy_ && focusWidget() == this)
        focusBeforeBusy_->setFocus(Qt::OtherFocusReason);
    focusBeforeBusy_.clear();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == ui.Text2)
            ui.Text2->clear();
        else if (watched == ui.Text1)
            ui.Text1->clear();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace limu

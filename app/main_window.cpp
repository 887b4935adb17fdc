#include "app/main_window.h"

#include "app/about_menu.h"
#include "app/find_category_menu.h"
#include "app/list_input.h"
#include "app/result_line.h"
#include "base/message_box.h"
#include "batch/reason_text.h"
#include "limu/config.h"
#include "login/hidden_browser.h"
#include "query/item_address.h"
#include "query/query_category.h"
#include "report/submit_category_report.h"
#include "text/open_web_address.h"
#include "text/text_rules.h"

#include <QEvent>
#include <QKeyEvent>

namespace limu {

namespace {

const QString kTitlePrefix = QStringLiteral("商品名称：");
const QString kPathPrefix = QStringLiteral("商品类目：");

} // namespace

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

    addEverydayUse();

    connect(ui.Command7, &QPushButton::clicked, this, &MainWindow::queryClicked);
    connect(ui.Command2, &QPushButton::clicked, this, &MainWindow::batchClicked);
    connect(ui.Command8, &QPushButton::clicked, this, &MainWindow::reportClicked);
    connect(ui.Command4, &QPushButton::clicked, this, [this] {
        if (session_.showLoginWindow)
            session_.showLoginWindow();
    });
    connect(ui.Command3, &QPushButton::clicked, this,
            [] { OpenWebAddress(config::CompanionSoftwarePage()); });
    connect(ui.Command6, &QPushButton::clicked, this, &QWidget::close);

    // The hidden browser, which follows addresses to where they end and renders the pages
    // built by scripts, hangs on WebBrowser1 and never shows a view.
    InstallHiddenBrowser(session_, ui.WebBrowser1);
}

void MainWindow::addEverydayUse() {
    MakeResultLine(ui.Label2, kTitlePrefix);
    MakeResultLine(ui.Label3, kPathPrefix);
    AddFindCategoryMenu(this, session_, ui.Label3,
                        [this] { return ResultLineValue(ui.Label2->text(), kTitlePrefix); });
    AddAboutMenu(this);
    // Enter in a box is a click on its action button, refused the same way while busy.
    connect(ui.Text2, &QLineEdit::returnPressed, ui.Command7, &QAbstractButton::click);
    connect(ui.Text1, &QLineEdit::returnPressed, ui.Command8, &QAbstractButton::click);
    new ListFileDrop(
        this, [this] { return ui.Command2->isEnabled(); },
        [this](const QString& path) { runBatchFromFile(path); });
}

MainWindow::~MainWindow() {
    session_.followInHiddenBrowser = nullptr;
    session_.renderInHiddenBrowser = nullptr;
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

void MainWindow::queryClicked() {
    // Read once: the box may be cleared by a click while the query waits.
    const QString input = ui.Text2->text();
    if (const AddressCheck check = ValidateQueryAddress(input); !check.accepted) {
        ShowMessage(this, check.message);
        ui.Text2->setFocus();
        return;
    }
    const BusyGuard busy(*this, QStringLiteral("正在查询......"));
    const QueryResult result = QueryCategory(session_, input);
    if (!result.pageRead)
        return; // no page: the lines keep what they showed
    ui.Label2->setText(kTitlePrefix + result.title);
    ui.Label3->setText(IsBlank(result.path)
                           ? QStringLiteral("没找到该商品类目，可以通过“derezura”查询。")
                           : kPathPrefix + result.path);
    // Why no path (and, with none, where to look instead); none for a path.
    const QString why = ReasonText(result.reason);
    ui.Label3->setToolTip(IsBlank(result.path) ? NotFoundToolTip(why) : why);
}

void MainWindow::reportClicked() {
    const QString address = ReportAddress(ui.Text1->text(), ui.Text2->text());
    if (const AddressCheck check = CheckReportAddress(address); !check.accepted) {
        showReportResult({check.message, true});
        return;
    }
    const ReportKind kind =
        ui.Option1->isChecked() ? ReportKind::NoCategory : ReportKind::WrongCategory;
    const BusyGuard busy(*this, QStringLiteral("正在提交......"));
    showReportResult(SubmitCategoryReport(session_, address, kind));
}

void MainWindow::showReportResult(const ReportResult& result) {
    ShowMessage(this, result.message);
    if (result.emptiesReportBox) {
        ui.Text1->clear();
        ui.Text1->setFocus();
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui.Text2 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste) && pasteAsBatch())
        return true;
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == ui.Text2)
            ui.Text2->clear();
        else if (watched == ui.Text1)
            ui.Text1->clear();
    }
    return QWidget::eventFilter(watched, event);
}

BusyGuard::BusyGuard(MainWindow& window, const QString& text)
    : window_(window) {
    window_.SetBusy(text);
}

BusyGuard::~BusyGuard() {
    window_.SetIdle();
}

} // namespace limu

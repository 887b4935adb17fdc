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

const QString TitlePrefix = QStringLiteral("商品名称：");
const QString PathPrefix = QStringLiteral("商品类目：");

} // namespace

MainWindow::MainWindow(Session& session, QWidget* parent)
    : QWidget(parent)
    , session_(session) {
    ui_.setupUi(this);
    setFixedSize(size());

    ui_.Frame5->hide(); // the busy panel shows only while an operation runs
    // Only a batch run shows its progress and can be stopped; the other operations show text.
    ui_.BatchProgress->hide();
    ui_.BatchStop->hide();

    // The browser slot stays under Frame4, so it never takes the clicks meant for the
    // report controls it overlaps.
    ui_.WebBrowser1->lower();

    // The hint texts go away at the first click, and so does anything typed, at every click.
    ui_.Text2->installEventFilter(this);
    ui_.Text1->installEventFilter(this);

    addEverydayUse();

    connect(ui_.Command7, &QPushButton::clicked, this, &MainWindow::queryClicked);
    connect(ui_.Command2, &QPushButton::clicked, this, &MainWindow::batchClicked);
    connect(ui_.Command8, &QPushButton::clicked, this, &MainWindow::reportClicked);
    connect(ui_.Command4, &QPushButton::clicked, this, [this] {
        if (session_.showLoginWindow)
            session_.showLoginWindow();
    });
    connect(ui_.Command3, &QPushButton::clicked, this,
            [] { OpenWebAddress(config::CompanionSoftwarePage()); });
    connect(ui_.Command6, &QPushButton::clicked, this, &QWidget::close);

    // The hidden browser, which follows addresses to where they end and renders the pages
    // built by scripts, hangs on WebBrowser1 and never shows a view.
    InstallHiddenBrowser(session_, ui_.WebBrowser1);
}

void MainWindow::addEverydayUse() {
    MakeResultLine(ui_.Label2, TitlePrefix);
    MakeResultLine(ui_.Label3, PathPrefix);
    AddFindCategoryMenu(this, session_, ui_.Label3,
                        [this] { return ResultLineValue(ui_.Label2->text(), TitlePrefix); });
    AddAboutMenu(this);
    // Enter in a box is a click on its action button, refused the same way while busy.
    connect(ui_.Text2, &QLineEdit::returnPressed, ui_.Command7, &QAbstractButton::click);
    connect(ui_.Text1, &QLineEdit::returnPressed, ui_.Command8, &QAbstractButton::click);
    new ListFileDrop(
        this, [this] { return ui_.Command2->isEnabled(); },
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
    if (focused == ui_.Command7 || focused == ui_.Command2 || focused == ui_.Command8) {
        focusBeforeBusy_ = focused;
        setFocus(Qt::OtherFocusReason);
    }
    ui_.Command7->setEnabled(false);
    ui_.Command2->setEnabled(false);
    ui_.Command8->setEnabled(false);
    ui_.Label4->setText(text);
    ui_.Frame5->show();
}

void MainWindow::SetIdle() {
    ui_.Command7->setEnabled(true);
    ui_.Command2->setEnabled(true);
    ui_.Command8->setEnabled(true);
    ui_.Frame5->hide(); // the busy panel shows only while an operation runs
    if (focusBeforeBusy_ && focusWidget() == this)
        focusBeforeBusy_->setFocus(Qt::OtherFocusReason);
    focusBeforeBusy_.clear();
}

void MainWindow::queryClicked() {
    // Read once: the box may be cleared by a click while the query waits.
    const QString input = ui_.Text2->text();
    if (const AddressCheck check = ValidateQueryAddress(input); !check.accepted) {
        ShowMessage(this, check.message);
        ui_.Text2->setFocus();
        return;
    }
    const BusyGuard busy(*this, QStringLiteral("正在查询......"));
    const QueryResult result = QueryCategory(session_, input);
    if (!result.pageRead)
        return; // no page: the lines keep what they showed
    ui_.Label2->setText(TitlePrefix + result.title);
    ui_.Label3->setText(IsBlank(result.path)
                            ? QStringLiteral("没找到该商品类目，可以通过“derezura”查询。")
                            : PathPrefix + result.path);
    // Why no path (and, with none, where to look instead); none for a path.
    const QString why = ReasonText(result.reason);
    ui_.Label3->setToolTip(IsBlank(result.path) ? NotFoundToolTip(why) : why);
}

void MainWindow::reportClicked() {
    const QString address = ReportAddress(ui_.Text1->text(), ui_.Text2->text());
    if (const AddressCheck check = CheckReportAddress(address); !check.accepted) {
        showReportResult({check.message, true});
        return;
    }
    const ReportKind kind =
        ui_.Option1->isChecked() ? ReportKind::NoCategory : ReportKind::WrongCategory;
    const BusyGuard busy(*this, QStringLiteral("正在提交......"));
    showReportResult(SubmitCategoryReport(session_, address, kind));
}

void MainWindow::showReportResult(const ReportResult& result) {
    ShowMessage(this, result.message);
    if (result.emptiesReportBox) {
        ui_.Text1->clear();
        ui_.Text1->setFocus();
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_.Text2 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste) && pasteAsBatch())
        return true;
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == ui_.Text2)
            ui_.Text2->clear();
        else if (watched == ui_.Text1)
            ui_.Text1->clear();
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

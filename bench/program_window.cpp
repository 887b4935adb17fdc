#include "bench/program_window.h"

#include "app/main_window.h"
#include "base/message_box.h"
#include "base/session.h"
#include "batch/results_window.h"
#include "limu/config.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace limu::bench {

struct ProgramWindow::Parts {
    explicit Parts(const QString& dataServerBase) {
        config::Active().MarketDomain = QStringLiteral("127.0.0.1");
        config::Active().ReportBase = dataServerBase;
        session.state.PrimaryServerBase = dataServerBase;
        session.state.FallbackServerBase = dataServerBase;
        session.state.InstallationId = QStringLiteral("bench");
        session.state.LoginWindowOpenCount = 99;
    }

    Session session;
    MainWindow window{session};
};

namespace {

// Every clock made from now on starts at the top of the current minute.
void StartClocksAtTopOfMinute() {
    const QDateTime now = QDateTime::currentDateTime();
    Clock::startEveryClockAt(QDateTime(now.date(), QTime(now.time().hour(), now.time().minute())));
}

} // namespace

ProgramWindow::ProgramWindow(const QString& dataServerBase) {
    StartClocksAtTopOfMinute();
    parts_ = std::make_unique<Parts>(dataServerBase);
    parts_->window.SetIdle();
    parts_->window.show();
}

ProgramWindow::~ProgramWindow() = default;

QString ProgramWindow::query(const QString& address) {
    Ui::Form1& ui = parts_->window.controls();
    ui.Text2->setText(address);
    ui.Command7->click(); // returns when the query has ended
    const QString shown = ui.Label3->text();
    const QString found = QStringLiteral("商品类目：");
    return shown.startsWith(found) ? shown.mid(found.size()) : QString();
}

QStringList ProgramWindow::batch(const QString& listFile) {
    SetMessageHandler([](const QString&, bool) { return MessageAnswer::Ok; });
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, &answer, [&answer, &listFile] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        answer.stop();
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(listFile);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    answer.start(5);
    parts_->window.controls().Command2->click(); // returns when the results are shown
    SetMessageHandler(nullptr);

    QStringList paths;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* results = qobject_cast<ResultsWindow*>(widget);
        if (!results || !results->isVisible())
            continue;
        const auto rows = results->rows();
        for (qsizetype row = 1; row < rows.size(); ++row) // row 0 holds the captions
            paths.append(rows[row].value(1));
        results->setAttribute(Qt::WA_DeleteOnClose, false);
        delete results;
    }
    return paths;
}

} // namespace limu::bench

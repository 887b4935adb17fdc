// The main window's batch button: the list file, the run's progress and stop button in the
// busy panel, and the results table handed to the user at the end.
#include "app/main_window.h"
#include "base/message_box.h"
#include "batch/batch_sheet.h"
#include "batch/import_address_list.h"
#include "batch/run_batch.h"
#include "text/text_rules.h"

#include <QFileDialog>

namespace limu {

namespace {

QString ProgressText(qsizetype count, qsizetype number) {
    return QStringLiteral("共查询") + QString::number(count) +
           QStringLiteral("个商品，正在查询第") + QString::number(number) +
           QStringLiteral("个商品");
}

} // namespace

void MainWindow::batchClicked() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("导入网址查询"), QString(), QStringLiteral("商品网址文件(*.txt)"));
    if (!TrimBlanks(path).contains(QLatin1String(".txt")))
        return;

    const BusyGuard busy(*this, QStringLiteral("正在查询......"));
    QString emptyReason;
    const QStringList addresses = ImportAddressList(
        path, [this](const QString& message) { ShowMessage(this, message); }, &emptyReason);
    if (addresses.isEmpty()) {
        ShowMessage(this, emptyReason);
        return;
    }

    BatchSheet sheet;
    bool stopAsked = false;
    const QMetaObject::Connection stopClicked =
        connect(ui.BatchStop, &QPushButton::clicked, this, [this, &stopAsked] {
            stopAsked = true;
            ui.BatchStop->setEnabled(false); // heard; the current item still ends
        });
    BatchCallbacks callbacks;
    callbacks.started = [this, &sheet](qsizetype count) {
        sheet.OpenSheet();
        ui.BatchProgress->setRange(0, static_cast<int>(count));
        ui.BatchProgress->setValue(0);
        ui.BatchStop->setEnabled(true);
        ui.BatchProgress->show();
        ui.BatchStop->show();
    };
    callbacks.itemStarting = [this, &addresses](qsizetype index) {
        ui.Label4->setText(ProgressText(addresses.size(), index + 1));
        ui.BatchProgress->setValue(static_cast<int>(index));
    };
    callbacks.itemDone = [&sheet](const BatchItem& item) {
        if (item.pageRead) // an item without a page keeps its row blank
            sheet.WriteRow(static_cast<int>(item.index) + 2, item.title, item.categoryPath,
                           item.address);
    };
    callbacks.stopAsked = [&stopAsked] { return stopAsked; };
    RunBatch(session_, addresses, callbacks);

    disconnect(stopClicked);
    ui.BatchProgress->hide();
    ui.BatchStop->hide();
    sheet.ShowSheet();
}

} // namespace limu

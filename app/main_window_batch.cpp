// The main window's batch button, and the lists dropped on the window or pasted into the
// address box: the list, the run's progress and stop button in the busy panel, and the results
// table handed to the user at the end.
#include "app/list_input.h"
#include "app/main_window.h"
#include "base/message_box.h"
#include "batch/batch_sheet.h"
#include "batch/import_address_list.h"
#include "batch/reason_text.h"
#include "batch/run_batch.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <limits>

namespace limu {

namespace {

QString ProgressText(qsizetype count, qsizetype number) {
    return QStringLiteral("共查询") + QString::number(count) +
           QStringLiteral("个商品，正在查询第") + QString::number(number) +
           QStringLiteral("个商品");
}

} // namespace

void MainWindow::batchClicked() {
    runBatchFromFile(QFileDialog::getOpenFileName(this, QStringLiteral("导入网址查询"), QString(),
                                                  ListFileFilters()));
}

void MainWindow::runBatchFromFile(const QString& path) {
    if (!IsListFilePath(path))
        return;

    const BusyGuard busy(*this, QStringLiteral("正在查询......"));
    const ImportedList list =
        ImportAddressList(path, [this](const QString& message) { ShowMessage(this, message); });
    if (list.addresses.isEmpty()) {
        ShowMessage(this, list.emptyReason);
        return;
    }
    runBatchOn(list.addresses);
}

// True when the clipboard's list went to a batch run; false leaves the paste to the box.
bool MainWindow::pasteAsBatch() {
    if (!ui_.Command2->isEnabled())
        return false;
    const QString text = QGuiApplication::clipboard()->text();
    const qsizetype count = ItemAddressesIn(text, std::numeric_limits<qsizetype>::max()).size();
    if (count < 2 ||
        AskOkCancel(this, QStringLiteral("剪贴板里有%1个商品网址，要把它们作为一批导入查询吗？")
                              .arg(count)) != MessageAnswer::Ok)
        return false;

    const BusyGuard busy(*this, QStringLiteral("正在查询......"));
    runBatchOn(
        ImportAddressText(text, [this](const QString& message) { ShowMessage(this, message); }));
    return true;
}

void MainWindow::runBatchOn(const QStringList& addresses) {
    BatchSheet sheet;
    bool stopAsked = false;
    const QMetaObject::Connection stopClicked =
        connect(ui_.BatchStop, &QPushButton::clicked, this, [this, &stopAsked] {
            stopAsked = true;
            ui_.BatchStop->setEnabled(false); // heard; the current item still ends
        });
    BatchCallbacks callbacks;
    callbacks.started = [this, &sheet](qsizetype count) {
        sheet.OpenSheet();
        ui_.BatchProgress->setRange(0, static_cast<int>(count));
        ui_.BatchProgress->setValue(0);
        ui_.BatchStop->setEnabled(true);
        ui_.BatchProgress->show();
        ui_.BatchStop->show();
    };
    callbacks.itemStarting = [this, &addresses](qsizetype index) {
        ui_.Label4->setText(ProgressText(addresses.size(), index + 1));
        ui_.BatchProgress->setValue(static_cast<int>(index));
    };
    callbacks.itemDone = [&sheet](const BatchItem& item) {
        const int row = static_cast<int>(item.index) + 2;
        if (item.pageRead) // an item without a page keeps its three cells blank
            sheet.WriteRow(row, item.title, item.categoryPath, item.address);
        sheet.writeRemark(row, ReasonText(item.reason));
        sheet.WriteCategoryId(row, item.categoryId);
    };
    callbacks.stopAsked = [&stopAsked] { return stopAsked; };
    RunBatch(session_, addresses, callbacks);

    disconnect(stopClicked);
    ui_.BatchProgress->hide();
    ui_.BatchStop->hide();
    sheet.ShowSheet();
}

} // namespace limu

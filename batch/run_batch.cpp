#include "batch/run_batch.h"

#include "app/main_window.h"
#include "app/message_box.h"
#include "batch/batch_item_page.h"
#include "batch/batch_sheet.h"
#include "batch/batch_tables.h"
#include "batch/import_address_list.h"
#include "batch/resolve_batch_category_path.h"
#include "net/wait.h"
#include "text/text_rules.h"

#include <QFileDialog>
#include <algorithm>
#include <optional>

namespace limu {

namespace {

// Slot 89 holds the highest item index a run processes. Blanks around the number are allowed;
// anything else that is not a whole number gives nothing. Values far past the list's size are
// all the same to the run, so the reading saturates instead of overflowing.
std::optional<qint64> ReadWholeNumber(const QString& slot) {
    const QString text = TrimBlanks(slot);
    qsizetype at = 0;
    const bool negative = at < text.size() && text[at] == u'-';
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        ++at;
    if (at == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = std::min<qint64>(value * 10 + (c - u'0'), MaxImportedAddresses + 1);
    }
    return negative ? -value : value;
}

// How many items of the list the run processes: every one up to the index in slot 89, or the
// whole list when the slot holds no whole number.
qsizetype ItemsToProcess(qsizetype listSize, const QString& limitSlot) {
    const std::optional<qint64> limit = ReadWholeNumber(limitSlot);
    if (!limit)
        return listSize;
    return static_cast<qsizetype>(std::clamp<qint64>(*limit + 1, 0, listSize));
}

QString ProgressText(qsizetype count, qsizetype number) {
    return QStringLiteral("共查询") + QString::number(count) +
           QStringLiteral("个商品，正在查询第") + QString::number(number) +
           QStringLiteral("个商品");
}

} // namespace

void RunBatch(Session& session, MainWindow& window) {
    const QString path = QFileDialog::getOpenFileName(
        &window, QStringLiteral("导入网址查询"), QString(), QStringLiteral("商品网址文件(*.txt)"));
    if (!TrimBlanks(path).contains(QLatin1String(".txt")))
        return;

    Ui::Form1& ui = window.controls();
    window.SetBusy(QStringLiteral("正在查询......"));
    const QStringList addresses = ImportAddressList(
        path, [&window](const QString& message) { ShowMessage(&window, message); });
    if (addresses.isEmpty()) {
        window.SetIdle();
        return;
    }

    const BatchTables tables = FetchBatchTables(session);
    BatchSheet sheet;
    sheet.OpenSheet();

    const qsizetype count = ItemsToProcess(addresses.size(), tables.rules[89]);
    bool stopAsked = false;
    ui.BatchProgress->setRange(0, static_cast<int>(count));
    ui.BatchProgress->setValue(0);
    ui.BatchStop->setEnabled(true);
    const QMetaObject::Connection stopClicked =
        QObject::connect(ui.BatchStop, &QPushButton::clicked, &window, [&stopAsked, &ui] {
            stopAsked = true;
            ui.BatchStop->setEnabled(false); // heard; the current item still ends
        });
    ui.BatchProgress->show();
    ui.BatchStop->show();

    for (qsizetype i = 0; i < count && !stopAsked && !ProgramEnding(); ++i) {
        const QString& address = addresses[i];
        ui.Label4->setText(ProgressText(addresses.size(), i + 1));
        ui.BatchProgress->setValue(static_cast<int>(i));

        const QString page = FetchBatchItemPage(session, address);
        const ItemId itemId = ExtractItemId(address);
        if (IsBlank(page))
            continue; // its row stays blank; later items keep their rows
        const QString categoryId = ExtractCategoryId(page, tables.rules);
        const QString title = ExtractTitle(page, tables.rules);
        const QString categoryPath = ResolveBatchCategoryPath(session, tables, categoryId, itemId);
        sheet.WriteRow(static_cast<int>(i) + 2, title, categoryPath, address);
    }

    QObject::disconnect(stopClicked);
    ui.BatchProgress->hide();
    ui.BatchStop->hide();
    sheet.ShowSheet();
    window.SetIdle();
}

} // namespace limu

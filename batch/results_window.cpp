#include "batch/results_window.h"

#include "base/message_box.h"
#include "batch/distribution_view.h"
#include "batch/sheet_columns.h"
#include "batch/table_export.h"
#include "batch/xlsx_cell_text.h"
#include "text/open_web_address.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <chrono>

namespace limu {

namespace {

constexpr int MinimumColumns = 3;
// The narrowest a long column is fitted to, so that its text stays recognisable.
constexpr int NarrowestLongColumn = 90;
// Room for the cell's margins and the sort of padding a style adds around the text.
constexpr int CellPadding = 16;
// How long the count below the table may lag behind the rows coming in.
constexpr std::chrono::milliseconds RecountInterval(100);

// Spreadsheet column names: A..Z, AA..
QString ColumnName(int column) {
    // Base 26 without a zero digit, hence the n - 1 in both places. For 28, 27 % 26 = 1 gives B,
    // then n = 27 / 26 = 1 gives A in front: "AB". Zero or less gives an empty name.
    QString name;
    for (int n = column; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

// The folder of the last save in this run of the program, offered again by the next dialog.
QString& LastSaveFolder() {
    static QString folder;
    return folder;
}

QString StartFolder() {
    if (!LastSaveFolder().isEmpty())
        return LastSaveFolder();
    // writableLocation returns an empty string when it cannot determine the folder; the home
    // folder stands in then.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

struct RowCounts {
    int results = 0;  // rows below the header that hold anything
    int withPath = 0; // of those, the rows with a category path
};

RowCounts CountRows(const TableRows& rows) {
    RowCounts counts;
    for (qsizetype row = 1; row < rows.size(); ++row) {
        const QStringList& cells = rows.at(row);
        if (std::all_of(cells.begin(), cells.end(), [](const QString& c) { return c.isEmpty(); }))
            continue;
        ++counts.results;
        if (!cells.value(sheet_column::Path - 1).isEmpty())
            ++counts.withPath;
    }
    return counts;
}

} // namespace

ResultsWindow::ResultsWindow(const QDateTime& runTime, QWidget* parent)
    : QMainWindow(parent)
    , runTime_(runTime)
    , panes_(new QSplitter(Qt::Vertical, this))
    , table_(new QTableWidget(0, MinimumColumns, panes_))
    , distributionView_(new DistributionView(panes_))
    , distributionRefresh_(new QTimer(this))
    , copyAction_(new QAction(QStringLiteral("复制"), this))
    , statusText_(new QLabel(this))
    , openFolder_(new QPushButton(QStringLiteral("打开所在文件夹"), this)) {
    setWindowTitle(QStringLiteral("查询结果 ") +
                   runTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    resize(1100, 720);

    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setWordWrap(false);
    // Long titles and addresses keep their beginning and their end; the tool tip has it all.
    table_->setTextElideMode(Qt::ElideMiddle);
    table_->setAlternatingRowColors(true);
    table_->horizontalHeader()->setDefaultSectionSize(300);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    table_->setHorizontalHeaderLabels({ColumnName(1), ColumnName(2), ColumnName(3)});
    table_->setContextMenuPolicy(Qt::ActionsContextMenu);
    table_->viewport()->installEventFilter(this);
    connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        // A column dragged by the user keeps its width from then on.
        if (!fittingColumns_ && QGuiApplication::mouseButtons() != Qt::NoButton)
            columnsSizedByUser_ = true;
    });

    panes_->addWidget(table_);
    panes_->addWidget(distributionView_);
    panes_->setChildrenCollapsible(false);
    panes_->setStretchFactor(0, 3);
    panes_->setStretchFactor(1, 2);
    setCentralWidget(panes_);
    connect(distributionView_, &DistributionView::rowsChosen, this, &ResultsWindow::selectRows);
    distributionRefresh_->setSingleShot(true);
    distributionRefresh_->setInterval(RecountInterval);
    connect(distributionRefresh_, &QTimer::timeout, this, &ResultsWindow::catchUp);

    auto* saveXlsx =
        new QAction(QIcon::fromTheme(QStringLiteral("document-save-as"),
                                     style()->standardIcon(QStyle::SP_DialogSaveButton)),
                    QStringLiteral("保存为 Excel 工作簿…"), this);
    saveXlsx->setShortcut(QKeySequence::Save);
    connect(saveXlsx, &QAction::triggered, this, [this] { chooseFileAndSave(Format::Xlsx); });
    auto* saveCsv = new QAction(QIcon::fromTheme(QStringLiteral("text-csv")),
                                QStringLiteral("保存为 CSV 文件…"), this);
    connect(saveCsv, &QAction::triggered, this, [this] { chooseFileAndSave(Format::Csv); });
    copyAction_->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy")));
    copyAction_->setShortcut(QKeySequence::Copy);
    copyAction_->setShortcutContext(Qt::WindowShortcut);
    connect(copyAction_, &QAction::triggered, this, [this] { copySelection(); });
    auto* closeWindow = new QAction(QStringLiteral("关闭"), this);
    closeWindow->setShortcut(QKeySequence::Close);
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);

    QToolBar* tools = addToolBar(QStringLiteral("表格"));
    tools->setMovable(false);
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tools->addAction(saveXlsx);
    tools->addAction(saveCsv);
    tools->addSeparator();
    tools->addAction(copyAction_);
    addAction(closeWindow);
    table_->addAction(copyAction_);

    statusBar()->addWidget(statusText_, 1);
    statusBar()->addPermanentWidget(openFolder_);
    openFolder_->hide(); // until there is a saved file
    connect(openFolder_, &QPushButton::clicked, this, [this] { OpenFolder(savedFolder_); });
    statusText_->setText(QStringLiteral("未保存"));
}

void ResultsWindow::setCell(int row, int column, const QString& text) {
    if (row < 1 || column < 1)
        return;
    while (rows_.size() < row)
        rows_.append(QStringList());
    QStringList& cells = rows_[row - 1];
    while (cells.size() < column)
        cells.append(QString());
    cells[column - 1] = text;

    if (table_->rowCount() < row)
        table_->setRowCount(row);
    if (table_->columnCount() < column) {
        const int first = table_->columnCount() + 1;
        table_->setColumnCount(column);
        for (int added = first; added <= column; ++added)
            table_->setHorizontalHeaderItem(added - 1, new QTableWidgetItem(ColumnName(added)));
    }
    auto* item = new QTableWidgetItem(text);
    item->setToolTip(text);
    table_->setItem(row - 1, column - 1, item);

    saved_ = false;
    showUnsaved();
    // Rows come in cell by cell, as fast as the items do. A hidden table catches up when it is
    // shown; a shown one a few times a second at most, so that the run's time goes to its items.
    if (isVisible() && !distributionRefresh_->isActive())
        distributionRefresh_->start();
}

// The count below the table and the columns' widths catch up with the rows written.
void ResultsWindow::catchUp() {
    distributionRefresh_->stop();
    distributionView_->setDistribution(distribution());
    if (columnsFitted_ && !columnsSizedByUser_)
        fitColumns();
}

void ResultsWindow::selectRows(const QList<int>& rows) {
    QItemSelection selection;
    for (int row : rows)
        if (row >= 1 && row <= table_->rowCount())
            selection.select(table_->model()->index(row - 1, 0),
                             table_->model()->index(row - 1, table_->columnCount() - 1));
    table_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!rows.isEmpty() && rows.first() >= 1 && rows.first() <= table_->rowCount())
        table_->scrollTo(table_->model()->index(rows.first() - 1, 0));
}

void ResultsWindow::showUnsaved() {
    openFolder_->hide();
    statusText_->setText(QStringLiteral("共 %1 条结果，未保存").arg(CountRows(rows_).results));
}

TableRows ResultsWindow::rows() const {
    return rows_;
}

bool ResultsWindow::saveAsXlsx(const QString& path) {
    return finishSave(SaveTableAsXlsx(rows_, path, distribution()), path);
}

bool ResultsWindow::saveAsCsv(const QString& path) {
    return finishSave(SaveTableAsCsv(rows_, path), path);
}

bool ResultsWindow::finishSave(const TableSaveResult& save, const QString& path) {
    if (!save.saved()) {
        ShowMessage(this, QStringLiteral("保存失败，查询结果仍未保存。\n") + save.error);
        return false;
    }
    saved_ = true;
    savedFolder_ = QFileInfo(path).absolutePath();
    LastSaveFolder() = savedFolder_;
    const RowCounts counts = CountRows(rows_);
    QString status = QStringLiteral("共 %1 条结果（%2 条有类目，%3 条类目空白），已保存到 %4")
                         .arg(counts.results)
                         .arg(counts.withPath)
                         .arg(counts.results - counts.withPath)
                         .arg(QDir::toNativeSeparators(path));
    // The table keeps the whole text; the file does not, and the user should know.
    if (save.cutCells > 0)
        status += QStringLiteral("；%1 个单元格的文字超过 %2 个字符，已截断")
                      .arg(save.cutCells)
                      .arg(XlsxCellLimit);
    statusText_->setText(status);
    openFolder_->show();
    return true;
}

void ResultsWindow::chooseFileAndSave(Format format) {
    const bool xlsx = format == Format::Xlsx;
    const QString suffix = xlsx ? QStringLiteral("xlsx") : QStringLiteral("csv");
    QFileDialog dialog(this, xlsx ? QStringLiteral("保存为 Excel 工作簿")
                                  : QStringLiteral("保存为 CSV 文件"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(xlsx ? QStringLiteral("Excel 工作簿 (*.xlsx)")
                              : QStringLiteral("CSV 文件 (*.csv)"));
    // Appended by the dialog when the user types a name without a suffix.
    dialog.setDefaultSuffix(suffix);
    dialog.setDirectory(StartFolder());
    dialog.selectFile(QStringLiteral("查询结果%1.%2")
                          .arg(runTime_.toString(QStringLiteral("yyyyMMdd-HHmmss")), suffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    if (xlsx)
        saveAsXlsx(path);
    else
        saveAsCsv(path);
}

void ResultsWindow::copySelection() const {
    const QModelIndexList selected = table_->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    // Grows a rectangle around the selection, starting from its first cell. With the first cell of
    // one row and the third of the next selected, the block is two rows of three cells, four of
    // them empty.
    int top = selected.first().row(), bottom = top;
    int left = selected.first().column(), right = left;
    for (const QModelIndex& index : selected) {
        top = std::min(top, index.row());
        bottom = std::max(bottom, index.row());
        left = std::min(left, index.column());
        right = std::max(right, index.column());
    }
    TableRows block;
    for (int row = top; row <= bottom; ++row) {
        QStringList cells;
        for (int column = left; column <= right; ++column) {
            const bool take =
                table_->selectionModel()->isSelected(table_->model()->index(row, column));
            // The row may be shorter than the table is wide, or absent from rows_; both cases give
            // an empty cell. The reference keeps the conditional's temporary alive for this pass.
            const QStringList& source = row < rows_.size() ? rows_.at(row) : QStringList();
            cells.append(take && column < source.size() ? source.at(column) : QString());
        }
        block.append(cells);
    }
    QApplication::clipboard()->setText(TabText(block));
}

void ResultsWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // From the first show on, the columns are fitted: to the rows in then, to those that come
    // later, and as the window changes size.
    columnsFitted_ = true;
    catchUp();
}

bool ResultsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_->viewport() && event->type() == QEvent::Resize && columnsFitted_ &&
        !columnsSizedByUser_)
        fitColumns();
    return QMainWindow::eventFilter(watched, event);
}

// Every column within the visible width: the short ones (the remark, the category id) as wide
// as their texts, the long ones (title, path, address) sharing the rest. A long column narrower
// than its text takes an equal share of what is left, so no one of them crowds out the others.
void ResultsWindow::fitColumns() {
    QHeaderView* header = table_->horizontalHeader();
    const int columns = table_->columnCount();
    const auto isLong = [](int column) {
        return column == sheet_column::Title - 1 || column == sheet_column::Path - 1 ||
               column == sheet_column::Address - 1;
    };
    QList<int> natural(columns);
    QList<int> longColumns;
    int room = table_->viewport()->width();
    // Rows that have just come in may not have brought up their scroll bar yet: it is given its
    // room now, so that the columns do not overrun the table for a moment when it appears.
    const QScrollBar* upright = table_->verticalScrollBar();
    if (!upright->isVisible() && table_->verticalHeader()->length() > table_->viewport()->height())
        room -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, upright);
    fittingColumns_ = true;
    for (int column = 0; column < columns; ++column) {
        table_->resizeColumnToContents(column); // its text's width, the header's included
        natural[column] = header->sectionSize(column) + CellPadding;
        if (isLong(column))
            longColumns << column;
        else
            room -= natural[column];
    }
    std::sort(longColumns.begin(), longColumns.end(),
              [&natural](int a, int b) { return natural[a] < natural[b]; });
    QList<int> width = natural;
    for (qsizetype i = 0; i < longColumns.size(); ++i) {
        const int share = room / int(longColumns.size() - i);
        const int column = longColumns[i];
        width[column] = std::max(NarrowestLongColumn, std::min(natural[column], share));
        room -= width[column];
    }
    for (int column = 0; column < columns; ++column)
        header->resizeSection(column, width[column]);
    // The scroll bars follow the new widths now, not once the table next lays itself out.
    table_->doItemsLayout();
    fittingColumns_ = false;
}

// saved_ starts out false, so a table never saved asks as well, whatever it holds. Ignoring the
// event keeps the window open; accepting it also deletes a window that has WA_DeleteOnClose set,
// as BatchSheet does, and rows_ goes with it.
void ResultsWindow::closeEvent(QCloseEvent* event) {
    if (!saved_ && AskOkCancel(this, QStringLiteral("查询结果还没有保存，关闭窗口后将丢失。\n"
                                                    "确定要关闭吗？")) == MessageAnswer::Cancel) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace limu

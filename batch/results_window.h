#pragma once

#include "batch/category_distribution.h"
#include "batch/sheet_text.h"
#include "batch/table_export.h"

#include <QDateTime>
#include <QMainWindow>

class QAction;
class QCloseEvent;
class QLabel;
class QPushButton;
class QShowEvent;
class QSplitter;
class QTableWidget;
class QTimer;

namespace limu {

class DistributionView;

// The table a batch run fills: rows and columns numbered from 1 as in a spreadsheet, every
// cell a text, growing to the highest row written. The user can save it as an Excel
// workbook or as CSV and copy cells; closing it while unsaved asks before the results go.
// Once saved, its status line counts the rows with and without a category path and offers
// to open the folder the file went into. Below the table, "类目分布" counts the rows by
// category as they come in; picking a group there selects its rows in the table.
class ResultsWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ResultsWindow(const QDateTime& runTime, QWidget* parent = nullptr);

    // Row and column from 1; rows and columns in between that were never written stay blank.
    void setCell(int row, int column, const QString& text);
    TableRows rows() const;

    // True once the table has been saved and not changed since.
    bool isSaved() const { return saved_; }

    // Save to path, showing the reason to the user when it fails; the table counts as saved
    // only when the file has been written. The status line then says how many cells the
    // workbook had to cut.
    // The workbook gains the sheet "类目分布" with the counts and their chart.
    bool saveAsXlsx(const QString& path);
    bool saveAsCsv(const QString& path);

    // Puts the selected cells on the clipboard as tab-separated rows (the rectangle around
    // the selection; cells in it that are not selected come out empty).
    void copySelection() const;

    // The rows counted by category, as the view shows them once it has caught up.
    CategoryDistribution distribution() const { return DistributeCategories(rows_); }

    // Selects the whole of these sheet rows (from 1) and scrolls the first into view.
    void selectRows(const QList<int>& rows);

    QTableWidget* table() const { return table_; }
    QLabel* statusText() const { return statusText_; }
    QPushButton* openFolderButton() const { return openFolder_; }
    DistributionView* distributionView() const { return distributionView_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Format { Xlsx, Csv };
    void chooseFileAndSave(Format format);
    bool finishSave(const TableSaveResult& save, const QString& path);
    void showUnsaved();
    void fitColumns();
    void catchUp();

    QDateTime runTime_;
    TableRows rows_;
    bool saved_ = false;
    bool columnsFitted_ = false;
    bool fittingColumns_ = false;
    bool columnsSizedByUser_ = false;
    QString savedFolder_;
    QSplitter* panes_;
    QTableWidget* table_;
    DistributionView* distributionView_;
    QTimer* distributionRefresh_;
    QAction* copyAction_;
    QLabel* statusText_;
    QPushButton* openFolder_;
};

} // namespace limu

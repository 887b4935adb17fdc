#pragma once

#include "batch/sheet_text.h"
#include "batch/table_export.h"

#include <QDateTime>
#include <QMainWindow>

class QAction;
class QCloseEvent;
class QLabel;
class QPushButton;
class QShowEvent;
class QTableWidget;

namespace limu {

// The table a batch run fills: rows and columns numbered from 1 as in a spreadsheet, every
// cell a text, growing to the highest row written. The user can save it as an Excel
// workbook or as CSV and copy cells; closing it while unsaved asks before the results go.
// Once saved, its status line counts the rows with and without a category path and offers
// to open the folder the file went into.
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
    bool saveAsXlsx(const QString& path);
    bool saveAsCsv(const QString& path);

    // Puts the selected cells on the clipboard as tab-separated rows (the rectangle around
    // the selection; cells in it that are not selected come out empty).
    void copySelection() const;

    QTableWidget* table() const { return table_; }
    QLabel* statusText() const { return statusText_; }
    QPushButton* openFolderButton() const { return openFolder_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    enum class Format { Xlsx, Csv };
    void chooseFileAndSave(Format format);
    bool finishSave(const TableSaveResult& save, const QString& path);
    void showUnsaved();

    QDateTime runTime_;
    TableRows rows_;
    bool saved_ = false;
    bool columnsFitted_ = false;
    QString savedFolder_;
    QTableWidget* table_;
    QAction* copyAction_;
    QLabel* statusText_;
    QPushButton* openFolder_;
};

} // namespace limu

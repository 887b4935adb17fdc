#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <memory>

namespace limu {

class ResultsWindow;

// A batch run's handle on its results table, from OpenSheet to ShowSheet. Each run opens a
// window of its own; once shown, the window belongs to the user and deletes itself when
// closed, so earlier runs' tables stay open beside the new one.
class BatchSheet {
public:
    BatchSheet();
    ~BatchSheet(); // deletes a window that was opened and never shown
    BatchSheet(const BatchSheet&) = delete;
    BatchSheet& operator=(const BatchSheet&) = delete;

    // A new results window, hidden, with the header row "商品名称", "商品类目", "商品网址"
    // and, after those three, "备注" for why a row has no path and "类目ID", the category id
    // read from the item's page.
    // runTime goes into its caption. A window opened before and not shown is dropped.
    void OpenSheet(const QDateTime& runTime = QDateTime::currentDateTime());

    // Columns 1 to 3 of row (2 or more; row 1 is the header). Does nothing without a window.
    void WriteRow(int row, const QString& title, const QString& categoryPath,
                  const QString& address);

    // Column 4 of row: why the row's item has no path. An empty remark writes nothing, so the
    // row of an item that produced no result keeps its first three cells empty.
    void writeRemark(int row, const QString& remark);

    // Column 5 of row: the category id read from the item's page. An id that is empty or
    // blanks only writes nothing.
    void WriteCategoryId(int row, const QString& categoryId);

    // Shows the window and hands it to the user.
    void ShowSheet();

    // The window from OpenSheet on; after ShowSheet the shown window for as long as the user
    // keeps it open; null before OpenSheet and once the shown window has been closed.
    ResultsWindow* window() const;

private:
    std::unique_ptr<ResultsWindow> unshown_;
    QPointer<ResultsWindow> shown_;
};

} // namespace limu

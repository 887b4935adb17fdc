#pragma once

#include "query/category_index.h"

#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace limu {

struct Session;

// "查找类目": finds leaves by a word of their path or by id, and suggests leaves for an item
// title, from the category tables read once in the run when the window first opens. Rows copy
// their path, their id or both; Enter and a double click copy the path.
class FindCategoryWindow : public QWidget {
    Q_OBJECT
public:
    FindCategoryWindow(Session& session, QWidget* parent);
    ~FindCategoryWindow() override;

    // Shows and raises the window; the first time, reads the tables. A non-empty title is
    // offered: it goes into the title box when prefill is set or the box is empty.
    void open(const QString& offeredTitle, bool prefill);

    bool hasIndex() const { return index_ != nullptr; }

    QLineEdit* searchBox() const { return search_; }
    QTreeWidget* matchList() const { return matches_; }
    QLabel* matchCount() const { return count_; }
    QLineEdit* titleBox() const { return title_; }
    QPushButton* offeredTitleButton() const { return useOffered_; }
    QTreeWidget* suggestionList() const { return suggestions_; }
    QLabel* statusLine() const { return status_; }

    // How long typing must pause before a search runs.
    static constexpr int TypingPauseMs = 250;

private:
    void loadTables();
    void runSearch();
    void runSuggestion();
    void copyRows(QTreeWidget* list, bool path, bool id);
    QTreeWidget* makeList(const QStringList& headers);

    Session& session_;
    std::unique_ptr<CategoryIndex> index_;
    bool loading_ = false;
    QString offered_;
    QLineEdit* search_;
    QLabel* count_;
    QTreeWidget* matches_;
    QLineEdit* title_;
    QPushButton* useOffered_;
    QTreeWidget* suggestions_;
    QLabel* status_;
    QTimer* searchPause_;
    QTimer* titlePause_;
};

} // namespace limu

#include "app/find_category_window.h"

#include "app/marked_text_delegate.h"
#include "query/category_search.h"
#include "query/category_suggest.h"
#include "query/fetch_category_index.h"
#include "text/text_rules.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace limu {

namespace {

enum Column { PathColumn, IdColumn, ReasonColumn };

// The path as rich text with every match marked.
QString MarkedPath(const QString& path, const QList<PathMark>& marks) {
    QString html;
    qsizetype at = 0;
    for (const PathMark& mark : marks) {
        html += path.mid(at, mark.start - at).toHtmlEscaped();
        html += QStringLiteral("<b style=\"color:#C00000\">") +
                path.mid(mark.start, mark.length).toHtmlEscaped() + QStringLiteral("</b>");
        at = mark.start + mark.length;
    }
    return html + path.mid(at).toHtmlEscaped();
}

// Enter on a row copies its path, as a double click does.
class RowKeys : public QObject {
public:
    RowKeys(QTreeWidget* list, std::function<void()> copyPath)
        : QObject(list)
        , copyPath_(std::move(copyPath)) {
        list->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                copyPath_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> copyPath_;
};

} // namespace

FindCategoryWindow::FindCategoryWindow(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , session_(session)
    , search_(new QLineEdit(this))
    , count_(new QLabel(this))
    , matches_(makeList({QStringLiteral("类目路径"), QStringLiteral("类目编号")}))
    , title_(new QLineEdit(this))
    , useOffered_(new QPushButton(QStringLiteral("用当前查询的标题"), this))
    , suggestions_(makeList(
          {QStringLiteral("推荐类目"), QStringLiteral("类目编号"), QStringLiteral("匹配的词")}))
    , status_(new QLabel(this))
    , searchPause_(new QTimer(this))
    , titlePause_(new QTimer(this)) {
    setWindowTitle(QStringLiteral("查找类目"));
    resize(760, 560);

    search_->setPlaceholderText(QStringLiteral("输入类目名称中的词，或类目编号"));
    search_->setClearButtonEnabled(true);
    title_->setPlaceholderText(QStringLiteral("粘贴商品标题，推荐五个类目"));
    title_->setClearButtonEnabled(true);
    useOffered_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("按词或编号查找："), this));
    layout->addWidget(search_);
    layout->addWidget(count_);
    layout->addWidget(matches_, 3);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel(QStringLiteral("按商品标题推荐："), this));
    titleRow->addStretch();
    titleRow->addWidget(useOffered_);
    layout->addLayout(titleRow);
    layout->addWidget(title_);
    layout->addWidget(suggestions_, 1);
    layout->addWidget(status_);

    // The search runs once typing pauses, so that typing never waits on it.
    for (QTimer* pause : {searchPause_, titlePause_}) {
        pause->setSingleShot(true);
        pause->setInterval(TypingPauseMs);
    }
    connect(search_, &QLineEdit::textChanged, searchPause_, qOverload<>(&QTimer::start));
    connect(searchPause_, &QTimer::timeout, this, &FindCategoryWindow::runSearch);
    connect(title_, &QLineEdit::textChanged, titlePause_, qOverload<>(&QTimer::start));
    connect(titlePause_, &QTimer::timeout, this, &FindCategoryWindow::runSuggestion);
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        searchPause_->stop();
        runSearch();
    });
    connect(title_, &QLineEdit::returnPressed, this, [this] {
        titlePause_->stop();
        runSuggestion();
    });
    connect(useOffered_, &QPushButton::clicked, this, [this] { title_->setText(offered_); });

    auto* close = new QAction(this);
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);
    auto* escape = new QAction(this);
    escape->setShortcut(Qt::Key_Escape);
    connect(escape, &QAction::triggered, this, &QWidget::close);
    addAction(escape);
}

FindCategoryWindow::~FindCategoryWindow() = default;

QTreeWidget* FindCategoryWindow::makeList(const QStringList& headers) {
    auto* list = new QTreeWidget(this);
    list->setColumnCount(int(headers.size()));
    list->setHeaderLabels(headers);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setItemDelegateForColumn(PathColumn, new MarkedTextDelegate(list));
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(PathColumn, QHeaderView::Stretch);
    for (int column = 1; column < headers.size(); ++column)
        list->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);

    const struct {
        const char16_t* text;
        bool path;
        bool id;
    } copies[] = {{u"复制类目路径", true, false},
                  {u"复制类目编号", false, true},
                  {u"复制路径和编号", true, true}};
    for (const auto& copy : copies) {
        auto* action = new QAction(QString::fromUtf16(copy.text), list);
        const bool path = copy.path;
        const bool id = copy.id;
        connect(action, &QAction::triggered, this,
                [this, list, path, id] { copyRows(list, path, id); });
        if (path && id) {
            action->setShortcut(QKeySequence::Copy);
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        list->addAction(action);
    }
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(list, &QTreeWidget::itemDoubleClicked, this,
            [this, list] { copyRows(list, true, false); });
    new RowKeys(list, [this, list] { copyRows(list, true, false); });
    return list;
}

void FindCategoryWindow::open(const QString& offeredTitle, bool prefill) {
    offered_ = TrimBlanks(offeredTitle);
    useOffered_->setVisible(!offered_.isEmpty());
    useOffered_->setToolTip(offered_);
    if (!offered_.isEmpty() && (prefill || title_->text().isEmpty()))
        title_->setText(offered_);
    show();
    raise();
    activateWindow();
    if (!index_ && !loading_)
        QTimer::singleShot(0, this, &FindCategoryWindow::loadTables);
}

void FindCategoryWindow::loadTables() {
    if (index_ || loading_)
        return;
    loading_ = true;
    status_->setText(QStringLiteral("正在读取类目表……"));
    const QPointer<FindCategoryWindow> alive(this);
    FetchedCategoryIndex fetched = FetchCategoryIndex(session_);
    if (!alive)
        return; // the program ended while the tables came
    loading_ = false;
    if (fetched.outcome == IndexOutcome::Unavailable) {
        status_->setText(QStringLiteral("没能读取类目表，请稍后关闭本窗口再打开重试。"));
        return;
    }
    index_ = std::make_unique<CategoryIndex>(std::move(fetched.index));
    status_->setText(
        fetched.outcome == IndexOutcome::Complete
            ? QStringLiteral("类目表共 %1 个叶子类目。").arg(index_->leaves.size())
            : QStringLiteral("类目表没有读全，只有 %1 个叶子类目。").arg(index_->leaves.size()));
    runSearch();
    runSuggestion();
}

void FindCategoryWindow::runSearch() {
    matches_->clear();
    count_->clear();
    if (!index_)
        return;
    const CategorySearch search = FindCategories(*index_, search_->text());
    QList<QTreeWidgetItem*> rows;
    rows.reserve(search.shown.size());
    for (const CategoryMatch& match : search.shown) {
        const IndexedLeaf& leaf = index_->leaves[match.leaf];
        auto* row = new QTreeWidgetItem({leaf.path, leaf.id});
        row->setData(PathColumn, MarkedTextRole, MarkedPath(leaf.path, match.marks));
        row->setToolTip(PathColumn, leaf.path);
        rows.append(row);
    }
    matches_->addTopLevelItems(rows);
    if (!rows.isEmpty())
        matches_->setCurrentItem(rows.first(), 0, QItemSelectionModel::NoUpdate);
    if (IsBlank(search_->text()))
        return;
    if (search.total == 0)
        count_->setText(QStringLiteral("没有找到类目"));
    else if (search.total > search.shown.size())
        count_->setText(QStringLiteral("共 %1 个类目，显示前 %2 个")
                            .arg(search.total)
                            .arg(search.shown.size()));
    else
        count_->setText(QStringLiteral("共 %1 个类目").arg(search.total));
}

void FindCategoryWindow::runSuggestion() {
    suggestions_->clear();
    if (!index_ || IsBlank(title_->text()))
        return;
    const QList<CategorySuggestion> suggestions = SuggestCategories(*index_, title_->text());
    if (suggestions.isEmpty()) {
        auto* row = new QTreeWidgetItem({QStringLiteral("标题中没有类目名称里的词")});
        row->setFlags(Qt::NoItemFlags);
        suggestions_->addTopLevelItem(row);
        return;
    }
    for (const CategorySuggestion& suggestion : suggestions) {
        const IndexedLeaf& leaf = index_->leaves[suggestion.leaf];
        auto* row = new QTreeWidgetItem(
            {leaf.path, leaf.id, suggestion.reasons.join(QStringLiteral("、"))});
        row->setToolTip(PathColumn, leaf.path);
        suggestions_->addTopLevelItem(row);
    }
    suggestions_->setCurrentItem(suggestions_->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
}

void FindCategoryWindow::copyRows(QTreeWidget* list, bool path, bool id) {
    QList<QTreeWidgetItem*> rows = list->selectedItems();
    if (rows.isEmpty() && list->currentItem())
        rows.append(list->currentItem());
    // In the order of the list, whatever the order of selecting.
    std::sort(rows.begin(), rows.end(), [list](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return list->indexOfTopLevelItem(a) < list->indexOfTopLevelItem(b);
    });
    QStringList lines;
    for (const QTreeWidgetItem* row : rows) {
        if (row->text(IdColumn).isEmpty())
            continue; // the note that nothing matched
        QStringList parts;
        if (path)
            parts.append(row->text(PathColumn));
        if (id)
            parts.append(row->text(IdColumn));
        lines.append(parts.join(QLatin1Char('\t')));
    }
    if (lines.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    status_->setText(lines.size() == 1 ? QStringLiteral("已复制：") + lines.first()
                                       : QStringLiteral("已复制 %1 行").arg(lines.size()));
}

} // namespace limu

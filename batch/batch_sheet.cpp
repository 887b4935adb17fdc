#include "batch/batch_sheet.h"

#include "batch/results_window.h"
#include "batch/sheet_columns.h"
#include "text/text_rules.h"

namespace limu {

// Defined here, where ResultsWindow is a complete type, because unique_ptr needs that to delete
// it.
BatchSheet::BatchSheet() = default;
BatchSheet::~BatchSheet() = default;

void BatchSheet::OpenSheet(const QDateTime& runTime) {
    unshown_ = std::make_unique<ResultsWindow>(runTime);
    shown_.clear();
    unshown_->setCell(1, sheet_column::Title, QStringLiteral("商品名称"));
    unshown_->setCell(1, sheet_column::Path, QStringLiteral("商品类目"));
    unshown_->setCell(1, sheet_column::Address, QStringLiteral("商品网址"));
    unshown_->setCell(1, sheet_column::Remark, QStringLiteral("备注"));
    unshown_->setCell(1, sheet_column::CategoryId, QStringLiteral("类目ID"));
}

void BatchSheet::WriteRow(int row, const QString& title, const QString& categoryPath,
                          const QString& address) {
    if (!unshown_ || row < 2)
        return;
    unshown_->setCell(row, sheet_column::Title, title);
    unshown_->setCell(row, sheet_column::Path, categoryPath);
    unshown_->setCell(row, sheet_column::Address, address);
}

void BatchSheet::writeRemark(int row, const QString& remark) {
    if (!unshown_ || row < 2 || remark.isEmpty())
        return;
    unshown_->setCell(row, sheet_column::Remark, remark);
}

void BatchSheet::WriteCategoryId(int row, const QString& categoryId) {
    if (!unshown_ || row < 2 || IsBlank(categoryId))
        return;
    unshown_->setCell(row, sheet_column::CategoryId, categoryId);
}

void BatchSheet::ShowSheet() {
    if (!unshown_)
        return;
    // From here Qt owns the window: it is deleted when the user closes it.
    ResultsWindow* window = unshown_.release();
    window->setAttribute(Qt::WA_DeleteOnClose);
    shown_ = window;
    window->show();
    window->raise();
    window->activateWindow();
}

ResultsWindow* BatchSheet::window() const {
    return unshown_ ? unshown_.get() : shown_.data();
}

} // namespace limu

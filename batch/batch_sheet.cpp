/*
 * Carries a results window through two stages of ownership: unshown_ owns it while rows are
 * written, then ShowSheet gives it up to Qt and keeps only shown_, a guarded pointer that turns
 * null when the window is deleted. OpenSheet has to come first; the write methods look at unshown_
 * alone, so after ShowSheet they do nothing.
 */
#include "batch/batch_sheet.h"

#include "batch/results_window.h"

namespace limu {

// Defined here, where ResultsWindow is a complete type, because unique_ptr needs that to delete
// it.
BatchSheet::BatchSheet() = default;
BatchSheet::~BatchSheet() = default;

void BatchSheet::OpenSheet(const QDateTime& runTime) {
    unshown_ = std::make_unique<ResultsWindow>(runTime);
    shown_.clear();
    unshown_->setCell(1, 1, QStringLiteral("商品名称"));
    unshown_->setCell(1, 2, QStringLiteral("商品类目"));
    unshown_->setCell(1, 3, QStringLiteral("商品网址"));
    unshown_->setCell(1, 4, QStringLiteral("备注"));
}

void BatchSheet::WriteRow(int row, const QString& title, const QString& categoryPath,
                          const QString& address) {
    if (!unshown_ || row < 2)
        return;
    unshown_->setCell(row, 1, title);
    unshown_->setCell(row, 2, categoryPath);
    unshown_->setCell(row, 3, address);
}

void BatchSheet::WriteRemark(int row, const QString& remark) {
    if (!unshown_ || row < 2 || remark.isEmpty())
        return;
    unshown_->setCell(row, 4, remark);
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

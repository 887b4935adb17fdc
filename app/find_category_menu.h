#pragma once

#include <QString>
#include <functional>

class QLabel;
class QWidget;

namespace limu {

struct Session;

// Gives window's background menu "查找类目" (Ctrl+F as well), ahead of the entries added after
// it, and the category line pathLine's menu the same entry. Both open the run's one
// FindCategoryWindow, made the first time, offering currentTitle(); from the category line the
// title goes into its title box at once.
void AddFindCategoryMenu(QWidget* window, Session& session, QLabel* pathLine,
                         std::function<QString()> currentTitle);

// The tool tip of a category line that shows no path: why, and where to look instead.
QString NotFoundToolTip(const QString& reason);

} // namespace limu

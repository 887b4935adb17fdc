#pragma once

#include <QString>

class QWidget;

namespace limu {

// What "关于栎目" tells: the program and the version of this build.
QString AboutText();

// Gives window's background a context menu with "关于栎目", which shows AboutText in the
// program's message box. Controls with menus of their own keep them.
void AddAboutMenu(QWidget* window);

} // namespace limu

#pragma once

class QCoreApplication;

namespace limu {

// Qt's own texts in simplified Chinese, beside the program's: the buttons of the message boxes
// ("确定", "取消", "是(&Y)"), the file dialogs' labels and buttons, the edit boxes' context menus
// and, with the embedded browser, its context menu. Qt's translations are built into the program,
// so that every build shows the same whatever the system has. After the application object, before
// the first window.
void InstallQtTranslation(QCoreApplication& application);

} // namespace limu

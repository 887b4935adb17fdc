#include "app/application_attributes.h"
#include "app/main_window.h"
#include "app/qt_translation.h"
#include "app/start_up.h"
#include "base/session.h"
#include "login/show_login_window.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    limu::SetApplicationAttributes();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("limu"));
    limu::InstallQtTranslation(application);
    limu::Session session;
    limu::InstallLoginWindow(session);
    // Owned here, not by the window system: an operation may still be running on the
    // window when it closes. The program ends when its last window closes.
    limu::MainWindow window(session);
    // Unseen until start-up is over; an accepted update ends the program right here.
    if (!limu::StartUp(session, window))
        return 0;
    window.show();
    return application.exec();
}

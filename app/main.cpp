#include "app/session.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    limu::Session session;
    QWidget window;
    window.show();
    return application.exec();
}

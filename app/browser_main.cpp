// limu-browser: the program's embedded browser in a process of its own, started by the program
// at the first need (BrowserHelper) with the name of the local server to connect to, and gone
// when the program is done with it. Only this process links Qt WebEngine.
#include "app/application_attributes.h"
#include "app/qt_translation.h"
#include "base/session.h"
#include "login/browser_attributes.h"
#include "login/browser_service.h"
#include "net/wait.h"

#include <QApplication>
#include <QLocalSocket>
#include <cstdio>

namespace {

constexpr std::chrono::seconds ConnectLimit(10);

} // namespace

int main(int argc, char* argv[]) {
    limu::SetBrowserAttributes();
    limu::SetApplicationAttributes();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("limu"));
    // The login window closing leaves the hidden browser at work.
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "limu-browser: started by limu with the name of its local server\n");
        return 2;
    }
    limu::InstallQtTranslation(application);
    limu::Session session;

    QLocalSocket socket;
    socket.setReadBufferSize(0);
    socket.connectToServer(arguments.at(1));
    limu::Wait wait(session.clock, ConnectLimit);
    wait.wakeOn(&socket, &QLocalSocket::connected);
    wait.wakeOn(&socket, &QLocalSocket::errorOccurred);
    wait.until([&socket] {
        return socket.state() == QLocalSocket::ConnectedState ||
               socket.state() == QLocalSocket::UnconnectedState;
    });
    if (socket.state() != QLocalSocket::ConnectedState) {
        std::fprintf(stderr, "limu-browser: cannot connect to %s: %s\n",
                     qUtf8Printable(arguments.at(1)), qUtf8Printable(socket.errorString()));
        return 1;
    }
    limu::BrowserService service(session, socket);
    return QApplication::exec();
}

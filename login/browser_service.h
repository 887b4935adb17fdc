#pragma once

#include "login/browser_protocol.h"

#include <QObject>
#include <QTimer>

class QLocalSocket;

namespace limu {

struct Session;
class WebBrowser;

// limu-browser's side of the program's local socket: the hidden browser's follows and rendered
// reads, the login window, and the cookies of the browser's profile, both ways. The waits and
// their limits are the program's: here every request only starts, and each answer goes back as
// it comes. The process quits when told to, when the program goes, or at a record it cannot
// read.
class BrowserService : public QObject {
    Q_OBJECT
public:
    BrowserService(Session& session, QLocalSocket& socket);

private:
    void readRecords();
    void handlePending();
    void handle(const BrowserMessage& message);
    void send(const BrowserMessage& message);
    void follow(quint32 request, const QString& address);
    void render(quint32 request, const QString& address);
    void stop(quint32 request);
    void showLogin(quint32 request, const QString& address, qint32 openCount);
    void sendOpenCount();
    void answerFollow();
    void readRendered();
    void setCookie(const QByteArray& raw);
    void leave();

    Session& session_;
    QLocalSocket& socket_;
    QByteArray buffer_;
    QList<BrowserMessage> pending_;
    WebBrowser* hidden_; // child of this object
    quint32 following_ = 0;
    quint32 rendering_ = 0;
    bool reading_ = false; // a reading runs the message loop: the next tick must not start one
    QTimer reread_;
};

} // namespace limu

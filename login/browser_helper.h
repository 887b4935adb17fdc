#pragma once

#include "login/browser_protocol.h"

#include <QEventLoopLocker>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QProcess;

namespace limu {

struct Session;

// How long the browser process stays once nothing of it is in use (the login window closed, no
// follow or render running): long enough that a batch's hand-overs do not start one each.
constexpr std::chrono::seconds BrowserIdleSpell(30);

// The program's side of its browser process, limu-browser beside the program, which holds the
// embedded browser: the login window and the hidden browser. The process is started at the
// first need and talks over a local socket that only this user can reach; the program's cookie
// jar stays the store of the run, so a process that ends loses nothing. One per session, a
// child of session.events.
class BrowserHelper : public QObject {
    Q_OBJECT
public:
    using Found = std::function<bool(const QString& markup)>;

    explicit BrowserHelper(Session& session);
    ~BrowserHelper() override;

    // The session's browser helper, made on first call.
    static BrowserHelper& of(Session& session);

    // session.showLoginWindow: opens or raises the login window in the browser process. False,
    // once the user has been told, when the process cannot start.
    bool showLogin();
    // session.followInHiddenBrowser and session.renderInHiddenBrowser, in the browser process.
    QString follow(const QString& address);
    QString render(const QString& address, const Found& found);

    // Closes the login window as its close box does: its close step runs in the process and
    // the hand-over ends as after the user's close.
    void closeLogin();

    // Ends the process now: the login window open in it counts as closed.
    void end();

    // The main window has closed. The program ends when no window of it is left, and the login
    // window is one: while it is open the program lives on (its operation goes on), and the
    // process with it; otherwise the process ends now.
    void mainWindowClosed();

    // True while the login window is open in the process.
    bool loginOpen() const { return loginOpen_; }

    // The executable started (limu-browser beside the program) and the idle spell; tests set
    // their own.
    void setProgram(const QString& program) { program_ = program; }
    // Tests: the executable every helper made from now on starts (their own limu-browser, built
    // elsewhere than beside them).
    static void setDefaultProgram(const QString& program);
    void setIdleSpell(std::chrono::milliseconds spell) { idleSpell_ = spell; }

    // The process's id while one runs, else 0.
    qint64 processId() const;

signals:
    // A record arrived or the process went: what the waits wake on.
    void changed();
    // The process has ended (by itself, at quit, or killed).
    void ended();

private:
    // Starts the process when none is connected and waits for its connection.
    bool ensureStarted();
    bool launch();
    void acceptConnection();
    void readRecords();
    void handle(const BrowserMessage& message);
    void send(const BrowserMessage& message);
    void lose();
    // The login window is gone, its close step run in the process (captured: the page it held)
    // or the process gone with it (nothing captured).
    void loginWindowGone(const QString& captured);
    void armIdle();
    void quitIdle();
    bool connected() const { return socket_ != nullptr; }
    // Sends a new request, whose answers are kept until forget(request). Requests may overlap:
    // a need can come while another waits (the waits run the message loop).
    quint32 ask(BrowserMessageKind kind, const QString& text, qint32 number);
    void forget(quint32 request);
    // Waits up to limit for a wanted answer to request, dropping its unwanted ones; none when
    // the limit passed or the process went first.
    std::optional<BrowserMessage>
    awaitAnswer(quint32 request, const std::function<bool(const BrowserMessage&)>& wanted,
                std::chrono::milliseconds limit);
    std::optional<BrowserMessage>
    takeAnswer(quint32 request, const std::function<bool(const BrowserMessage&)>& wanted);

    Session& session_;
    QString program_;
    std::chrono::milliseconds idleSpell_ = BrowserIdleSpell;
    QProcess* process_ = nullptr;    // child of this object
    QLocalServer* server_ = nullptr; // child of this object, until the process connected
    QPointer<QLocalSocket> socket_;  // the process's one connection
    QByteArray buffer_;
    quint32 lastRequest_ = 0;
    int running_ = 0; // follows and renders under way
    bool loginOpen_ = false;
    bool starting_ = false;         // launched, not yet connected
    QSet<quint32> awaited_;         // requests whose answers are kept
    QList<BrowserMessage> answers_; // answers a wait has not taken yet
    QTimer idle_;
    // Held from the main window's close while the login window is open in the process.
    std::unique_ptr<QEventLoopLocker> keepProgram_;
};

} // namespace limu

#include "login/browser_helper.h"

#include "base/message_box.h"
#include "base/session.h"
#include "limu/config.h"
#include "login/hidden_browser.h"
#include "login/show_login_window.h"
#include "net/cookie_scope.h"
#include "net/wait.h"
#include "text/text_rules.h"

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QNetworkCookie>
#include <QProcess>
#include <QUuid>
#include <QWidget>
#include <algorithm>
#include <optional>

#if defined(Q_OS_LINUX)
#include <sys/socket.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace limu {

namespace {

const char* const HelperObjectName = "limuBrowserHelper";

// The process starts Qt and connects within a second or two; a loaded machine may take longer.
constexpr std::chrono::seconds StartLimit(30);
// As the in-process browser waited: a minute for a follow, 15 s for a rendered read.
constexpr std::chrono::minutes FollowLimit(1);
constexpr std::chrono::seconds RenderLimit(15);
// An answer the process gives at once (a stop's last reading, the login window's count).
constexpr std::chrono::seconds AnswerLimit(5);
// How long a process told to quit may take before it is killed.
constexpr int QuitGraceMs = 3000;

// Only the process the program started may speak for the browser: another program of the same
// user that found the socket's name is refused.
bool FromProcess(const QLocalSocket& socket, qint64 pid) {
#ifdef Q_OS_LINUX
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                   &length) != 0)
        return false;
    return pid > 0 && credentials.pid == pid;
#elif defined(Q_OS_WIN)
    // The socket is a named pipe there.
    ULONG client = 0;
    if (!GetNamedPipeClientProcessId(reinterpret_cast<HANDLE>(socket.socketDescriptor()), &client))
        return false;
    return pid > 0 && qint64(client) == pid;
#else
    Q_UNUSED(socket);
    return pid > 0;
#endif
}

QString& ProgramOverride() {
    static QString program;
    return program;
}

QString DefaultProgram() {
    if (!ProgramOverride().isEmpty())
        return ProgramOverride();
    QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/limu-browser");
#ifdef Q_OS_WIN
    program += QStringLiteral(".exe");
#endif
    return program;
}

QByteArray RawCookie(const QNetworkCookie& cookie) {
    return cookie.toRawForm(QNetworkCookie::Full);
}

// Tells the helper of the main window's close.
class TellMainWindowClosed : public QObject {
public:
    TellMainWindowClosed(BrowserHelper& helper, QObject* parent)
        : QObject(parent)
        , helper_(&helper) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && helper_)
            helper_->mainWindowClosed();
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<BrowserHelper> helper_;
};

} // namespace

BrowserHelper::BrowserHelper(Session& session)
    : QObject(&session.events)
    , session_(session)
    , program_(DefaultProgram()) {
    setObjectName(QLatin1String(HelperObjectName));
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, &BrowserHelper::quitIdle);
}

BrowserHelper::~BrowserHelper() {
    end();
}

BrowserHelper& BrowserHelper::of(Session& session) {
    if (auto* existing = session.events.findChild<BrowserHelper*>(QLatin1String(HelperObjectName),
                                                                  Qt::FindDirectChildrenOnly))
        return *existing;
    return *new BrowserHelper(session);
}

void BrowserHelper::setDefaultProgram(const QString& program) {
    ProgramOverride() = program;
}

qint64 BrowserHelper::processId() const {
    return process_ ? process_->processId() : 0;
}

bool BrowserHelper::ensureStarted() {
    idle_.stop();
    if (connected())
        return true;
    // A need that comes while another waits for the start (its wait runs the message loop)
    // waits for the same process.
    if (!starting_ && !launch())
        return false;
    Wait wait(session_.clock, StartLimit);
    wait.wakeOn(this, &BrowserHelper::changed);
    wait.wakeOn(this, &BrowserHelper::ended);
    wait.until([this] { return connected() || !process_; });
    starting_ = false;
    if (!connected()) {
        if (process_)
            qWarning("limu: the browser process %s did not start", qUtf8Printable(program_));
        end();
        return false;
    }
    return true;
}

bool BrowserHelper::launch() {
    if (process_)
        end();
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name =
        QStringLiteral("limu-browser-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!server_->listen(name)) {
        qWarning("limu: no local server for the browser: %s",
                 qUtf8Printable(server_->errorString()));
        lose();
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &BrowserHelper::acceptConnection);

    QProcess* process = new QProcess(this);
    process_ = process;
    process->setProgram(program_);
    process->setArguments({server_->fullServerName()});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    const auto gone = [this, process] {
        if (process_ == process) {
            process_ = nullptr;
            lose();
        }
        process->deleteLater();
        emit ended();
    };
    connect(process, &QProcess::finished, this, gone);
    connect(process, &QProcess::errorOccurred, this, [gone](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            gone();
    });
    starting_ = true;
    process->start();
    return true;
}

void BrowserHelper::acceptConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (socket_ || !process_ || !FromProcess(*socket, process_->processId())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket_ = socket;
        socket->setParent(this);
        socket->setReadBufferSize(0);
        connect(socket, &QLocalSocket::readyRead, this, &BrowserHelper::readRecords);
        connect(socket, &QLocalSocket::disconnected, this, &BrowserHelper::lose);
    }
    if (socket_) {
        // No one else can come in once the process is connected.
        server_->close();
        server_->deleteLater();
        server_ = nullptr;
        // The jar stays the store of the run: a new process starts with every cookie it holds.
        const QList<QNetworkCookie> cookies = session_.cookieJar->cookies();
        for (const QNetworkCookie& cookie : cookies)
            send({BrowserMessageKind::SetCookie, 0, {}, 0, RawCookie(cookie)});
        session_.cookieJar->forwardToBrowser = [this](const QNetworkCookie& cookie) {
            send({BrowserMessageKind::SetCookie, 0, {}, 0, RawCookie(cookie)});
        };
    }
    emit changed();
}

void BrowserHelper::readRecords() {
    if (!socket_)
        return;
    buffer_ += socket_->readAll();
    const BrowserRecords records = TakeBrowserMessages(buffer_);
    bool malformed = records.malformed;
    for (const BrowserMessage& message : records.messages) {
        if (message.kind < BrowserMessageKind::Followed) {
            malformed = true; // the program's own kinds never come back
            break;
        }
        handle(message);
        if (!socket_)
            return;
    }
    if (malformed) {
        qWarning("limu: the browser process sent a malformed record; it is ended");
        lose();
    }
}

void BrowserHelper::handle(const BrowserMessage& message) {
    SharedState& state = session_.state;
    switch (message.kind) {
    case BrowserMessageKind::OpenCount:
        state.LoginWindowOpenCount = message.number;
        break;
    case BrowserMessageKind::LoginClosed:
        if (loginOpen_) {
            loginWindowGone(message.text);
            armIdle();
        }
        break;
    case BrowserMessageKind::CookieAdded:
    case BrowserMessageKind::CookieRemoved: {
        const QList<QNetworkCookie> cookies = QNetworkCookie::parseCookies(message.bytes);
        for (const QNetworkCookie& cookie : cookies) {
            if (message.kind == BrowserMessageKind::CookieAdded)
                session_.cookieJar->insertCookie(cookie);
            else
                session_.cookieJar->deleteCookie(cookie);
        }
        break;
    }
    default:
        break;
    }
    if (awaited_.contains(message.request))
        answers_.append(message);
    emit changed();
}

void BrowserHelper::send(const BrowserMessage& message) {
    if (socket_)
        socket_->write(EncodeBrowserMessage(message));
}

void BrowserHelper::lose() {
    starting_ = false;
    if (QLocalSocket* socket = socket_) {
        socket_ = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    if (server_) {
        server_->close();
        server_->deleteLater();
        server_ = nullptr;
    }
    session_.cookieJar->forwardToBrowser = nullptr;
    buffer_.clear();
    answers_.clear();
    // A process that stopped speaking is no use any more.
    if (process_ && process_->state() != QProcess::NotRunning)
        process_->kill();
    if (loginOpen_)
        loginWindowGone(QString()); // it went with its process
    emit changed();
}

void BrowserHelper::loginWindowGone(const QString& captured) {
    loginOpen_ = false;
    SharedState& state = session_.state;
    state.LoginDoneMarker = LoginDoneValue;
    state.CapturedPageHtml = captured;
    // From the program's own jar, which the process kept up to date.
    state.CapturedCookies = MarketCookies(session_.cookieJar->cookies());
    emit session_.events.loginWindowClosed();
    // The program's last window is gone with it once the main window has closed: the program
    // ends as its own loop comes round, and the process with it.
    keepProgram_.reset();
}

void BrowserHelper::mainWindowClosed() {
    if (loginOpen_ && connected()) {
        if (!keepProgram_)
            keepProgram_ = std::make_unique<QEventLoopLocker>();
        return;
    }
    end();
}

void BrowserHelper::end() {
    idle_.stop();
    if (QProcess* process = process_) {
        if (connected()) {
            send({BrowserMessageKind::Quit, 0, {}, 0, {}});
            socket_->flush();
        }
        // At the main window's close or the program's end: no event loop to wait in.
        if (!process->waitForFinished(QuitGraceMs)) {
            process->kill();
            process->waitForFinished(QuitGraceMs);
        }
    }
    lose();
    const QList<QProcess*> leaving = findChildren<QProcess*>(Qt::FindDirectChildrenOnly);
    for (QProcess* process : leaving) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(QuitGraceMs);
        }
    }
}

void BrowserHelper::armIdle() {
    if (!loginOpen_ && running_ == 0 && process_)
        idle_.start(idleSpell_);
}

void BrowserHelper::quitIdle() {
    if (loginOpen_ || running_ > 0 || !process_)
        return;
    // The process leaves on its own; the next need starts a new one at once.
    QProcess* process = process_;
    process_ = nullptr;
    if (connected()) {
        send({BrowserMessageKind::Quit, 0, {}, 0, {}});
        QLocalSocket* socket = socket_;
        socket_ = nullptr;
        socket->disconnect(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromServer();
    }
    lose();
    QTimer::singleShot(QuitGraceMs, process, [process] {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
}

void BrowserHelper::closeLogin() {
    if (loginOpen_)
        send({BrowserMessageKind::CloseLogin, 0, {}, 0, {}});
}

std::optional<BrowserMessage>
BrowserHelper::awaitAnswer(quint32 request,
                           const std::function<bool(const BrowserMessage&)>& wanted,
                           std::chrono::milliseconds limit) {
    std::optional<BrowserMessage> answer;
    Wait wait(session_.clock, limit);
    wait.wakeOn(this, &BrowserHelper::changed);
    wait.until([&] {
        answer = takeAnswer(request, wanted);
        return answer.has_value() || !connected();
    });
    return answer;
}

std::optional<BrowserMessage>
BrowserHelper::takeAnswer(quint32 request,
                          const std::function<bool(const BrowserMessage&)>& wanted) {
    for (qsizetype at = 0; at < answers_.size(); ++at) {
        if (answers_[at].request != request)
            continue;
        BrowserMessage message = answers_.takeAt(at--);
        if (wanted(message))
            return message;
    }
    return std::nullopt;
}

quint32 BrowserHelper::ask(BrowserMessageKind kind, const QString& text, qint32 number) {
    const quint32 request = ++lastRequest_;
    awaited_.insert(request);
    send({kind, request, text, number, {}});
    return request;
}

void BrowserHelper::forget(quint32 request) {
    awaited_.remove(request);
    answers_.removeIf(
        [request](const BrowserMessage& message) { return message.request == request; });
}

bool BrowserHelper::showLogin() {
    SharedState& state = session_.state;
    if (!ensureStarted()) {
        if (ProgramEnding())
            return false;
        ShowMessage(QApplication::activeWindow(),
                    QStringLiteral("内置浏览器未能启动，无法打开登录窗口。"));
        // As a build without the browser: later hand-overs are refused at once.
        state.LoginWindowOpenCount = std::max(state.LoginWindowOpenCount, NoMorePopUpsCount);
        return false;
    }
    loginOpen_ = true;
    // The login page as this program knows it: the process reads no configuration of ours.
    const QString address =
        IsBlank(state.LoginTargetAddress) ? config::LoginPageAddress() : state.LoginTargetAddress;
    const quint32 request = ask(BrowserMessageKind::ShowLogin, address, state.LoginWindowOpenCount);
    // The count comes back (opened or raised) before the hand-over reads it.
    awaitAnswer(
        request,
        [](const BrowserMessage& message) { return message.kind == BrowserMessageKind::OpenCount; },
        AnswerLimit);
    forget(request);
    return true;
}

QString BrowserHelper::follow(const QString& address) {
    if (!ensureStarted())
        return {};
    ++running_; // the idle spell waits for it
    const auto followed = [](const BrowserMessage& message) {
        return message.kind == BrowserMessageKind::Followed;
    };
    const quint32 request = ask(BrowserMessageKind::Follow, address, 0);
    std::optional<BrowserMessage> answer = awaitAnswer(request, followed, FollowLimit);
    if (!answer && connected()) {
        // As the page that never completed: stopped, and where it stands then.
        send({BrowserMessageKind::Stop, request, {}, 0, {}});
        answer = awaitAnswer(request, followed, AnswerLimit);
    }
    forget(request);
    --running_;
    armIdle();
    return answer ? answer->text : address;
}

QString BrowserHelper::render(const QString& address, const Found& found) {
    if (!ensureStarted())
        return {};
    ++running_;
    const quint32 request = ask(BrowserMessageKind::Render, address, 0);
    const auto reading = [](const BrowserMessage& message) {
        return message.kind == BrowserMessageKind::Rendered;
    };
    QString markup;
    bool hit = false;
    {
        Wait wait(session_.clock, RenderLimit);
        wait.wakeOn(this, &BrowserHelper::changed);
        wait.until([&] {
            // Only the newest reading counts: the page has moved on from the older ones.
            std::optional<BrowserMessage> newest;
            while (std::optional<BrowserMessage> next = takeAnswer(request, reading))
                newest = std::move(next);
            if (newest) {
                markup = newest->text;
                hit = found(markup);
            }
            return hit || !connected();
        });
    }
    if (connected()) {
        send({BrowserMessageKind::Stop, request, {}, 0, {}});
        if (!hit) {
            // The last reading, taken once a load still running was stopped.
            const std::optional<BrowserMessage> last = awaitAnswer(
                request,
                [](const BrowserMessage& message) {
                    return message.kind == BrowserMessageKind::Rendered && message.number == 1;
                },
                AnswerLimit);
            if (last)
                markup = last->text;
        }
    }
    forget(request);
    --running_;
    armIdle();
    return markup;
}

void InstallLoginWindow(Session& session) {
    BrowserHelper& helper = BrowserHelper::of(session);
    session.showLoginWindow = [&helper] { return helper.showLogin(); };
}

void InstallHiddenBrowser(Session& session, QWidget* slot) {
    BrowserHelper& helper = BrowserHelper::of(session);
    session.followInHiddenBrowser = [&helper](const QString& address) {
        return helper.follow(address);
    };
    session.renderInHiddenBrowser = [&helper](const QString& address,
                                              const BrowserHelper::Found& found) {
        return helper.render(address, found);
    };
    if (slot)
        slot->window()->installEventFilter(new TellMainWindowClosed(helper, slot));
}

} // namespace limu

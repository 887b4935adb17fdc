#include "login/browser_service.h"

#include "base/session.h"
#include "login/browser_profile.h"
#include "login/capture_page.h"
#include "login/in_process_browser.h"
#include "login/login_window.h"
#include "login/web_browser.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace limu {

namespace {

// A page's scripts change its document without a signal to wake on, so a rendered read is
// taken again this often; each reading is one short script call.
constexpr int RereadIntervalMs = 200;
// The first reading after a load has finished comes this much later.
constexpr int SettleAfterLoadMs = 50;

} // namespace

BrowserService::BrowserService(Session& session, QLocalSocket& socket)
    : session_(session)
    , socket_(socket)
    , hidden_(new WebBrowser(session, this)) {
    connect(&socket_, &QLocalSocket::readyRead, this, &BrowserService::readRecords);
    connect(&socket_, &QLocalSocket::disconnected, this, &BrowserService::leave);
    connect(hidden_, &WebBrowser::downloadComplete, this, [this] {
        if (following_)
            answerFollow();
        // Not inside the page's own signal, nor at once after it: a script run in the first
        // moments after a load finished gets no answer (seen with Qt WebEngine 6.4: the
        // reading then waits out its 5 s), while one run a little later answers at once.
        if (rendering_)
            QTimer::singleShot(SettleAfterLoadMs, this, &BrowserService::readRendered);
    });
    reread_.setInterval(RereadIntervalMs);
    connect(&reread_, &QTimer::timeout, this, &BrowserService::readRendered);

    // The program's jar is the store of the run: what the pages set goes there.
    QWebEngineCookieStore* store = BrowserProfile(session_)->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& c) {
        send({BrowserMessageKind::CookieAdded, 0, {}, 0, c.toRawForm(QNetworkCookie::Full)});
    });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie& c) {
        send({BrowserMessageKind::CookieRemoved, 0, {}, 0, c.toRawForm(QNetworkCookie::Full)});
    });
    connect(&session_.events, &SessionEvents::loginWindowClosed, this, [this] {
        send({BrowserMessageKind::LoginClosed, 0, session_.state.CapturedPageHtml, 0, {}});
    });
    readRecords(); // what came before this object existed
}

void BrowserService::readRecords() {
    buffer_ += socket_.readAll();
    const BrowserRecords records = TakeBrowserMessages(buffer_);
    for (const BrowserMessage& message : records.messages) {
        if (message.kind >= BrowserMessageKind::Followed) {
            leave(); // the browser's own kinds never come from the program
            return;
        }
    }
    if (records.malformed) {
        leave();
        return;
    }
    pending_ += records.messages;
    // Handled outside the socket's signal, which is not sent again while a handler runs the
    // message loop (a reading, the login window's messages): what comes meanwhile is read.
    QMetaObject::invokeMethod(this, &BrowserService::handlePending, Qt::QueuedConnection);
}

void BrowserService::handlePending() {
    while (!pending_.isEmpty())
        handle(pending_.takeFirst());
}

void BrowserService::handle(const BrowserMessage& message) {
    switch (message.kind) {
    case BrowserMessageKind::Follow:
        follow(message.request, message.text);
        break;
    case BrowserMessageKind::Render:
        render(message.request, message.text);
        break;
    case BrowserMessageKind::Stop:
        stop(message.request);
        break;
    case BrowserMessageKind::ShowLogin:
        showLogin(message.request, message.text, message.number);
        break;
    case BrowserMessageKind::SetCookie:
        setCookie(message.bytes);
        break;
    case BrowserMessageKind::CloseLogin:
        if (LoginWindow* window = OpenLoginWindow(session_))
            window->close();
        break;
    case BrowserMessageKind::Quit:
    default:
        leave();
        break;
    }
}

void BrowserService::send(const BrowserMessage& message) {
    if (socket_.state() == QLocalSocket::ConnectedState)
        socket_.write(EncodeBrowserMessage(message));
}

void BrowserService::follow(quint32 request, const QString& address) {
    rendering_ = 0;
    reread_.stop();
    following_ = request;
    hidden_->setSilent(true);
    hidden_->navigate(address);
    // An address the browser cannot read starts no load: what it holds is where it stands.
    if (hidden_->readyState() == WebBrowser::Complete)
        answerFollow();
}

void BrowserService::answerFollow() {
    const quint32 request = following_;
    following_ = 0;
    send({BrowserMessageKind::Followed, request, hidden_->location(), 0, {}});
}

void BrowserService::render(quint32 request, const QString& address) {
    following_ = 0;
    rendering_ = request;
    hidden_->setSilent(true);
    hidden_->navigate(address);
    reread_.start();
}

void BrowserService::readRendered() {
    if (!rendering_ || reading_ || hidden_->readyState() != WebBrowser::Complete)
        return;
    const quint32 request = rendering_;
    reading_ = true;
    const QString markup = CapturePageHtml(*hidden_);
    reading_ = false;
    if (rendering_ == request)
        send({BrowserMessageKind::Rendered, request, markup, 0, {}});
}

void BrowserService::stop(quint32 request) {
    if (request != 0 && request == following_) {
        hidden_->stop();
        answerFollow();
    } else if (request != 0 && request == rendering_) {
        rendering_ = 0;
        reread_.stop();
        if (hidden_->readyState() != WebBrowser::Complete)
            hidden_->stop();
        send({BrowserMessageKind::Rendered, request, CapturePageHtml(*hidden_), 1, {}});
    }
}

void BrowserService::showLogin(quint32 request, const QString& address, qint32 openCount) {
    SharedState& state = session_.state;
    state.LoginTargetAddress = address;
    state.LoginWindowOpenCount = openCount;
    LoginWindow* window = ShowLoginWindow(session_);
    connect(window, &LoginWindow::noMorePopUps, this, &BrowserService::sendOpenCount,
            Qt::UniqueConnection);
    send({BrowserMessageKind::OpenCount, request, {}, state.LoginWindowOpenCount, {}});
}

void BrowserService::sendOpenCount() {
    send({BrowserMessageKind::OpenCount, 0, {}, session_.state.LoginWindowOpenCount, {}});
}

void BrowserService::setCookie(const QByteArray& raw) {
    QWebEngineCookieStore* store = BrowserProfile(session_)->cookieStore();
    const QList<QNetworkCookie> cookies = QNetworkCookie::parseCookies(raw);
    for (const QNetworkCookie& cookie : cookies)
        store->setCookie(cookie);
}

void BrowserService::leave() {
    // Deferred: this may run inside a reading's own wait.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

} // namespace limu

#include "login/web_browser.h"

#include "base/session.h"
#include "login/browser_profile.h"
#include "net/wait.h"

#include <QUrl>
#include <QVariant>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <memory>

namespace limu {

namespace {

// How long a script answer may take. A live page answers within milliseconds; a hung
// renderer must not hold a window's close for long.
constexpr std::chrono::seconds ScriptAnswerLimit(5);

// A page whose own dialogs can be kept quiet. A confirm (also the leave-page question) counts
// as OK so that a page's flow goes on; a prompt counts as cancelled.
class SilentPage : public QWebEnginePage {
public:
    SilentPage(QWebEngineProfile* profile, QObject* parent)
        : QWebEnginePage(profile, parent) {}

    bool silent = false;

protected:
    void javaScriptAlert(const QUrl& origin, const QString& message) override {
        if (!silent)
            QWebEnginePage::javaScriptAlert(origin, message);
    }
    bool javaScriptConfirm(const QUrl& origin, const QString& message) override {
        return silent || QWebEnginePage::javaScriptConfirm(origin, message);
    }
    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& preset,
                          QString* result) override {
        return !silent && QWebEnginePage::javaScriptPrompt(origin, message, preset, result);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override {
        if (!silent)
            QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
    }
};

// Where a script's answer lands. Shared with the callback, which may still come after the
// wait has given up on it (or after the browser is gone).
class ScriptAnswer : public QObject {
    Q_OBJECT
public:
    bool arrived = false;
    QString value;
signals:
    void ready();
};

} // namespace

WebBrowser::WebBrowser(Session& session, QObject* parent)
    : QObject(parent)
    , session_(session) {
}

WebBrowser::~WebBrowser() = default;

QWebEnginePage* WebBrowser::page() {
    if (page_)
        return page_;
    auto* page = new SilentPage(BrowserProfile(session_), this);
    page->silent = silent_;
    page_ = page;
    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        // A start means the stopped load's finish is not coming any more.
        loadRunning_ = true;
        finishIsStale_ = false;
        readyState_ = Loading;
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool) {
        loadRunning_ = false;
        stopPending_ = false;
        if (finishIsStale_) {
            // The stopped load ended after the next navigation was asked for; that one
            // starts afresh and is not complete yet.
            finishIsStale_ = false;
            return;
        }
        readyState_ = Complete;
        emit downloadComplete();
    });
    connect(page, &QWebEnginePage::urlChanged, this, [this] {
        emit locationChanged();
        // A navigation within the document (only the #fragment differs) neither starts nor
        // finishes a load: the new address taking effect with no load running is its end.
        if (readyState_ == Loading && !loadRunning_ && !finishIsStale_) {
            readyState_ = Complete;
            emit downloadComplete();
        }
    });
    connect(page, &QWebEnginePage::certificateError, this,
            [this](QWebEngineCertificateError error) {
                if (silent_)
                    error.rejectCertificate();
            });
    return page;
}

QWidget* WebBrowser::createView(QWidget* parent) {
    auto* view = new QWebEngineView(parent);
    view->setPage(page());
    return view;
}

void WebBrowser::navigate(const QString& address) {
    // Read as a browser's address box reads it: "www.example.com" means http.
    const QUrl url = QUrl::fromUserInput(address);
    if (url.isEmpty())
        return;
    // A load joins the one already running and ends with it, except a stopped one: that ends
    // on its own, with a finish still to come.
    finishIsStale_ = stopPending_;
    page()->load(url);
    readyState_ = Loading;
}

void WebBrowser::stop() {
    if (!page_)
        return;
    stopPending_ = loadRunning_;
    page_->triggerAction(QWebEnginePage::Stop);
}

void WebBrowser::refresh() {
    if (page_)
        page_->triggerAction(QWebEnginePage::Reload);
}

void WebBrowser::back() {
    if (page_)
        page_->triggerAction(QWebEnginePage::Back);
}

void WebBrowser::forward() {
    if (page_)
        page_->triggerAction(QWebEnginePage::Forward);
}

void WebBrowser::setSilent(bool silent) {
    silent_ = silent;
    if (page_)
        static_cast<SilentPage*>(page_.data())->silent = silent;
}

QString WebBrowser::location() const {
    return page_ ? page_->url().toString() : QString();
}

QString WebBrowser::outerHtml() {
    return evaluate(
        QStringLiteral("document.documentElement ? document.documentElement.outerHTML : ''"));
}

QString WebBrowser::documentCookie() {
    return evaluate(QStringLiteral("document.cookie"));
}

QString WebBrowser::evaluate(const QString& script) {
    if (!page_ || readyState_ == Uninitialized)
        return {};
    auto answer = std::make_shared<ScriptAnswer>();
    // The application's own script world: the page's scripts cannot redefine what it reads.
    page_->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                         [answer](const QVariant& result) {
                             answer->value = result.toString();
                             answer->arrived = true;
                             emit answer->ready();
                         });
    Wait wait(session_.clock, ScriptAnswerLimit);
    wait.wakeOn(answer.get(), &ScriptAnswer::ready);
    wait.until([&answer] { return answer->arrived; });
    return answer->arrived ? answer->value : QString();
}

} // namespace limu

#include "web_browser.moc"

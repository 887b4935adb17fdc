#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWebEnginePage;
class QWidget;

namespace limu {

struct Session;

// The embedded browser as the program uses it: navigation, its ready state, silent mode, and
// the current document's markup and cookie string. It works without any view (a hidden
// browser); a window that shows it asks for a view. Its page is made on first use, so holding
// a WebBrowser costs nothing until it browses.
class WebBrowser : public QObject {
    Q_OBJECT
public:
    // The ready states the program tests.
    static constexpr int Uninitialized = 0;
    static constexpr int Loading = 1;
    static constexpr int Complete = 4;

    explicit WebBrowser(Session& session, QObject* parent = nullptr);
    ~WebBrowser() override;

    // A view of this browser's page, owned by parent.
    QWidget* createView(QWidget* parent);

    void navigate(const QString& address);
    void stop();
    void refresh();
    void back();    // nothing without an earlier page
    void forward(); // nothing without a later page

    int readyState() const { return readyState_; }

    // Silent: the page's own dialogs (alert, confirm, prompt, leave-page questions) are
    // answered without showing anything, and certificate errors are refused without asking.
    void setSilent(bool silent);
    bool silent() const { return silent_; }

    QString location() const;

    // The outer HTML of the current document's element and the document's cookie string.
    // Both wait for the page's answer (a bounded wait that runs the message loop) and are
    // empty when there is no document or no answer came.
    QString outerHtml();
    QString documentCookie();

signals:
    // A navigation finished, was stopped or failed.
    void downloadComplete();
    // The page's address changed: a navigation began or a redirect took it elsewhere.
    void locationChanged();

private:
    QWebEnginePage* page();
    QString evaluate(const QString& script);

    Session& session_;
    QPointer<QWebEnginePage> page_;
    bool silent_ = false;
    int readyState_ = Uninitialized;
    bool loadRunning_ = false;   // between the page's load start and its finish
    bool stopPending_ = false;   // the running load was stopped; its finish is on its way
    bool finishIsStale_ = false; // the finish to come is the stopped load's, not the latest's
};

} // namespace limu

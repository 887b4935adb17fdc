#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class Form4;
}

namespace limu {

struct Session;
class WebBrowser;

// The login window, Form4: a plain browser in which the user logs in to the marketplace or
// passes its security check. It is a top-level window of its own, never modal, and deletes
// itself when closed. Its load step runs from load() (ShowLoginWindow calls it once the window
// is shown); its close step runs on every close, by "退出" or by the close box. Its address box
// follows the page on display.
class LoginWindow : public QWidget {
    Q_OBJECT
public:
    explicit LoginWindow(Session& session);
    ~LoginWindow() override;

    Session& session() const { return session_; }
    WebBrowser& browser() const { return *browser_; }

    // The load step: silent browser, navigate to the handed-over address (or the login page),
    // count the opening, and say so once openings no longer help.
    void load();

    // True from the start of the close step on: the window is on its way out.
    bool closing() const { return closing_; }

signals:
    // "不再弹窗": LoginWindowOpenCount jumped to NoMorePopUpsCount.
    void noMorePopUps();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void openTypedAddress();
    void leave();

    Session& session_;
    std::unique_ptr<Ui::Form4> ui_;
    WebBrowser* browser_;     // child of this window
    QWidget* view_ = nullptr; // the browser's view, a child of the form's WebBrowser1
    bool closing_ = false;
};

} // namespace limu

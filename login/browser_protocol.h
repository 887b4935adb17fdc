#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace limu {

// What the program and its browser process (limu-browser) say to each other over their local
// socket. Each record is a 32-bit big-endian length, then that many bytes of QDataStream: the
// kind, the request number it answers or asks, a text, a number and raw bytes. A record that
// does not read back exactly ends the connection.
enum class BrowserMessageKind : quint8 {
    // Program to browser.
    Follow = 1,    // text: the address; answered by Followed
    Render = 2,    // text: the address; answered by Rendered at each reading
    Stop = 3,      // request: the follow or render to give up; answered by Followed / Rendered
    ShowLogin = 4, // text: the address (empty: the login page), number: LoginWindowOpenCount
    SetCookie = 5, // bytes: one cookie in its full raw form
    Quit = 6,
    CloseLogin = 7, // closes the login window as its close box does; answered by LoginClosed
    // Browser to program.
    Followed = 20,    // request, text: the browser's location
    Rendered = 21,    // request, text: the markup read; number 1 for the last reading
    OpenCount = 22,   // number: the login window's LoginWindowOpenCount now
    LoginClosed = 23, // text: the captured page
    CookieAdded = 24, // bytes: one cookie in its full raw form
    CookieRemoved = 25,
};

struct BrowserMessage {
    BrowserMessageKind kind = BrowserMessageKind::Quit;
    quint32 request = 0;
    QString text;
    qint32 number = 0;
    QByteArray bytes;
};

// A record is at most this long: a page's markup fits many times over.
constexpr quint32 BrowserRecordLimit = 64u * 1024u * 1024u;

QByteArray EncodeBrowserMessage(const BrowserMessage& message);

// Takes the complete records off the front of buffer, leaving a partial one there.
struct BrowserRecords {
    QList<BrowserMessage> messages;
    bool malformed = false; // a record too long, of no known kind or not read back exactly
};
BrowserRecords TakeBrowserMessages(QByteArray& buffer);

} // namespace limu

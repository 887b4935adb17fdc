#pragma once

#include <QLatin1String>
#include <QList>
#include <QNetworkCookie>
#include <QString>

namespace limu {

// The program-wide record shared by the windows and the network routines. It is created
// before the main window and belongs to no window, so a window that writes it after the main
// window has closed never brings the main window back. Nothing of it is stored between runs.
struct SharedState {
    QString PrimaryServerBase;
    QString FallbackServerBase;
    QString InstallationId;
    // Grows by one at every opening of the login window; hand-overs stop at
    // LoginOpenCountLimit, and "不再弹窗" jumps it to NoMorePopUpsCount.
    int LoginWindowOpenCount = 1;
    QString LoginTargetAddress;
    // Emptied when a hand-over begins; LoginDoneValue once the login window has closed.
    QString LoginDoneMarker;
    QString CapturedPageHtml;
    // The marketplace's and the mall's cookies in the shared store when the login window last
    // closed, whatever site it showed then; empty until it has closed once.
    QList<QNetworkCookie> CapturedCookies;
};

// Hand-overs to the login window are refused from this count on, and an opening past it tells
// the user that openings no longer help.
inline constexpr int LoginOpenCountLimit = 99;
inline constexpr int NoMorePopUpsCount = 100;

// What the login window's close step writes into LoginDoneMarker.
inline constexpr QLatin1String LoginDoneValue("ieok", 4);

} // namespace limu

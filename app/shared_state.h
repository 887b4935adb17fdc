#pragma once

#include <QString>

namespace limu {

// The program-wide record shared by the windows and the network routines. It is created
// before the main window and belongs to no window, so a window that writes it after the main
// window has closed never brings the main window back. Nothing of it is stored between runs.
struct SharedState {
    QString PrimaryServerBase;
    QString FallbackServerBase;
    QString InstallationId;
    int LoginWindowOpenCount = 1;
    QString LoginTargetAddress;
    QString LoginDoneMarker;
    QString CapturedPageHtml;
    QString CapturedCookies;
};

} // namespace limu

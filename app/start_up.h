#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace limu {

struct Session;
class MainWindow;

// Runs before the main window is first shown: chooses the data server, checks for a newer
// version, sets InstallationId and leaves the window idle. False when the user accepted the
// update: the download page is open and the program is to end without showing the window.
bool StartUp(Session& session, MainWindow& window);

// Probes the two configured servers in order and sets PrimaryServerBase and
// FallbackServerBase: the first stays primary only when it answers; otherwise the second
// becomes primary whatever it answers. True when the server that became primary answered.
bool SelectServerBase(Session& session);

// Reads the version file of the primary server. A newer version offers the download page;
// false when the user took the offer, true otherwise.
bool CheckVersion(Session& session, QWidget* parent);

// A version text (spaces around it allowed) rounded to tenths, half away from zero on its
// decimal digits: "2.44" is 24, "2.45" is 25. Nothing for a text that is not a number.
std::optional<long long> VersionTenths(const QString& text);

// A fresh decimal number from 0 to 99999 for the end of a request address, so that no cache
// answers the request.
QString CacheBuster();

// The identifier of this installation: a hex digest of the machine's identity salted with
// the program's name, so the raw identity never leaves the machine. The same on every run;
// nothing is stored.
QString MakeInstallationId();

} // namespace limu

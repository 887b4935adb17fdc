#include "text/open_web_address.h"

#include "text/text_rules.h"

#include <QDesktopServices>
#include <QUrl>

namespace limu {

void OpenWebAddress(const QString& address) {
    if (IsBlank(address) || !address.contains(QLatin1String("http")))
        return;
    // The address goes to the desktop as one URL, never through a shell, so nothing in it
    // can become a command.
    QDesktopServices::openUrl(QUrl(address));
}

void OpenFolder(const QString& folder) {
    if (IsBlank(folder))
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace limu

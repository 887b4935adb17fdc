#include "tests/support/opened_urls.h"

#include <QDesktopServices>

namespace limu::test {

OpenedUrls::~OpenedUrls() {
    release();
}

void OpenedUrls::handle(const QStringList& schemes) {
    for (const QString& scheme : schemes) {
        QDesktopServices::setUrlHandler(scheme, this, "open");
        if (!schemes_.contains(scheme))
            schemes_.append(scheme);
    }
}

void OpenedUrls::release() {
    for (const QString& scheme : schemes_)
        QDesktopServices::unsetUrlHandler(scheme);
    schemes_.clear();
}

void OpenedUrls::open(const QUrl& url) {
    urls.append(url);
}

} // namespace limu::test

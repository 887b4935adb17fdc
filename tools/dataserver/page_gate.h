#pragma once

#include <QByteArray>
#include <QString>

namespace limu::tools {

// Stand-ins for pages that the marketplace shows only to a logged-in browser or once its check
// has been passed. Beside a page "X.htm" of the folder root, "X.wall.htm" is answered instead
// until the request carries the cookie limu_demo_login=1, and "X.check.htm" until it carries
// limu_demo_check=1 (the demo's login page and slider set them). file is a page that
// ResolveInside found; the stand-in is found the same way, so it too lies inside root.
QString GatedPageFile(const QString& root, const QString& file, const QByteArray& cookieHeader);

} // namespace limu::tools

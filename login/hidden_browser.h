#pragma once

class QWidget;

namespace limu {

struct Session;

// Points session.followInHiddenBrowser and session.renderInHiddenBrowser at one hidden browser
// (FollowAddress, RenderAddress), a child of slot made on first use, since a browser costs much
// memory once it browses. It never shows a view. slot must outlive the hooks: whoever owns it
// empties them first. A build without the embedded browser (LIMU_WEB_ENGINE off) leaves both
// hooks empty, so the core goes on as without a browser (no_browser.cpp).
void InstallHiddenBrowser(Session& session, QWidget* slot);

} // namespace limu

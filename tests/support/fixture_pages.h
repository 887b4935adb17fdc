#pragma once

#include <QString>

namespace limu::test {

// Marketplace pages that the fixture rules (fixture_rules.h) cut.

// A desktop marketplace page: "rcid" stands before "cid", as on the real pages.
QString DesktopItemPage(const QString& categoryId, const QString& title);

// A desktop mall page: the id unquoted in the page config.
QString MallItemPage(const QString& categoryId, const QString& title);

QString MobileItemPage(const QString& itemId);

// Today's login wall: a short page whose script sends the browser on to loginAddress with the
// page's own address to come back to. It holds "login_jump" and no item data.
QString LoginWallPage(const QString& loginAddress);

// Today's slider check, standing where the item page should be. It holds "rgv587_flag".
QString SliderCheckPage();

// An item page built by its scripts: fetched, it holds only fetchedTitle; delayMs after its
// load a script writes the category id into it as DesktopItemPage holds it, and sets the
// document's title to renderedTitle (an empty one removes the title; a null one leaves it).
// With delayMs < 0 the script never writes anything.
QString ScriptedItemPage(const QString& fetchedTitle, const QString& categoryId, int delayMs,
                         const QString& renderedTitle = QString());

// A category page with the path in the first cut's place ("path") or the second's ("line").
QString CategoryPage(const QString& path, const QString& place = QStringLiteral("path"));

} // namespace limu::test

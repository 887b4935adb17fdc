#pragma once

#include <QString>

namespace limu::test {

// Marketplace pages that the fixture rules (fixture_rules.h) cut.

// A desktop marketplace page: "rcid" stands before "cid", as on the real pages.
QString DesktopItemPage(const QString& categoryId, const QString& title);

// A desktop mall page: the id unquoted in the page config.
QString MallItemPage(const QString& categoryId, const QString& title);

QString MobileItemPage(const QString& itemId);

// A category page with the path in the first cut's place ("path") or the second's ("line").
QString CategoryPage(const QString& path, const QString& place = QStringLiteral("path"));

} // namespace limu::test

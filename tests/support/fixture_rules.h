#pragma once

#include <QMap>
#include <QString>

namespace limu::test {

// A rule response: the pairs in slot order after a first pair that carries "get_lm2".
QString RuleBody(const QMap<int, QString>& values);

// Rules that fit the fixture pages (fixture_pages.h). categoryPageAddress is slot 18: the
// category page address up to the id.
QMap<int, QString> FixtureRules(const QString& categoryPageAddress);

} // namespace limu::test

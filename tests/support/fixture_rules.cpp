#include "tests/support/fixture_rules.h"

namespace limu::test {

QString RuleBody(const QMap<int, QString>& values) {
    QString body = QStringLiteral("get_lm2#99#");
    for (auto it = values.begin(); it != values.end(); ++it)
        body += it.value() + QLatin1Char('#') + QString::number(it.key()) + QLatin1Char('#');
    return body;
}

QMap<int, QString> FixtureRules(const QString& categoryPageAddress) {
    return {
        {0, QStringLiteral("g_config")},
        {1, QStringLiteral(" cid : '")},
        {2, QStringLiteral("'")},
        {3, QStringLiteral("categoryId:")},
        {5, QStringLiteral(",")},
        {9, QStringLiteral("<title>")},
        {11, QStringLiteral("</title>")},
        {15, QStringLiteral("-淘宝网")},
        {16, QStringLiteral("-tmall.com天猫")},
        {18, categoryPageAddress},
        {19, QStringLiteral("<div class=\"path\">")},
        {21, QStringLiteral("</div>")},
        {22, QStringLiteral("<p>")},
        {23, QStringLiteral("类目路径：")},
        {24, QStringLiteral("</p>")},
        {25, QStringLiteral("\"itemId\": \"")},
        {27, QStringLiteral("\"")},
        {28, QStringLiteral("类目已冻结")},
    };
}

} // namespace limu::test

#include "tests/support/fixture_pages.h"

namespace limu::test {

QString DesktopItemPage(const QString& categoryId, const QString& title) {
    return QStringLiteral("<html><head><title>") + title +
           QStringLiteral("-淘宝网</title></head><body><script>var g_config = { rcid : '50074001',"
                          " cid : '") +
           categoryId + QStringLiteral("', };</script></body></html>");
}

QString MallItemPage(const QString& categoryId, const QString& title) {
    return QStringLiteral("<html><head><title>") + title +
           QStringLiteral("-tmall.com天猫</title></head><body><script>TShop.Setup({ "
                          "categoryId:") +
           categoryId + QStringLiteral(", rootCatId:16 });</script></body></html>");
}

QString MobileItemPage(const QString& itemId) {
    return QStringLiteral("<html><body><script>var data = { \"itemId\": \"") + itemId +
           QStringLiteral("\", \"categoryId\": \"50010167\" };</script></body></html>");
}

QString CategoryPage(const QString& path, const QString& place) {
    if (place == QLatin1String("line"))
        return QStringLiteral("<html><body><p>类目路径：") + path +
               QStringLiteral("</p></body></html>");
    return QStringLiteral("<html><body><div class=\"path\">") + path +
           QStringLiteral("</div></body></html>");
}

} // namespace limu::test

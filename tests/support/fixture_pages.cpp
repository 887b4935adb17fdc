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

QString LoginWallPage(const QString& loginAddress) {
    return QStringLiteral("<html><head><title>页面跳转中</title></head><body><script>"
                          "var login_jump = '%1?redirectURL=' + encodeURIComponent(location.href);"
                          "window._config_ = {\"action\": \"login\"};"
                          "location.replace(login_jump);</script></body></html>")
        .arg(loginAddress);
}

QString SliderCheckPage() {
    return QStringLiteral(
        "<html><head><title>验证码拦截</title></head><body><!--rgv587_flag:sm-->"
        "<punish-component></punish-component><p>亲，请拖动下方滑块完成验证</p>"
        "<p>通过验证以确保正常访问</p><script>window._config_ = {\"action\": \"captcha\", "
        "\"url\": \"/item.htm/_____tmd_____/punish?x5secdata=5f3a\"};</script></body></html>");
}

QString ScriptedItemPage(const QString& fetchedTitle, const QString& categoryId, int delayMs,
                         const QString& renderedTitle) {
    QString page = QStringLiteral("<html><head><title>") + fetchedTitle +
                   QStringLiteral("-淘宝网</title></head><body><div id=\"item\"></div>");
    if (delayMs < 0)
        return page + QStringLiteral("</body></html>");
    // The config's name is put together by the script, so the fetched page holds no cut.
    QString title;
    if (renderedTitle.isEmpty() && !renderedTitle.isNull())
        title = QStringLiteral("document.querySelector('title').remove();");
    else if (!renderedTitle.isNull())
        title = QStringLiteral("document.title = '%1-淘宝网';").arg(renderedTitle);
    return page + QStringLiteral("<script>window.addEventListener('load', function () {"
                                 " setTimeout(function () {"
                                 " document.getElementById('item').textContent = 'g_' +"
                                 " \"config = { rcid : '1', cid : '%1', };\"; %2 }, %3); });"
                                 "</script></body></html>")
                      .arg(categoryId, title)
                      .arg(delayMs);
}

QString CategoryPage(const QString& path, const QString& place) {
    if (place == QLatin1String("line"))
        return QStringLiteral("<html><body><p>类目路径：") + path +
               QStringLiteral("</p></body></html>");
    return QStringLiteral("<html><body><div class=\"path\">") + path +
           QStringLiteral("</div></body></html>");
}

} // namespace limu::test

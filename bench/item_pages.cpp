#include "bench/item_pages.h"

#include "text/gbk.h"

#include <QRandomGenerator>
#include <QStringList>

namespace limu::bench {

namespace {

// Words of product titles and descriptions.
const QStringList& ChineseWords() {
    // Split once, on the first call. Words must be parted by single spaces, since split() keeps
    // empty parts and a double space would add an empty word. Adding, removing or moving a word
    // changes what a given seed produces.
    static const QStringList words =
        QStringLiteral("新款 夏季 春秋 冬季 女装 男装 连衣裙 衬衫 外套 卫衣 宽松 显瘦 纯棉 百搭 "
                       "气质 中长款 修身 "
                       "短袖 长袖 套装 休闲 时尚 潮流 透气 防水 加厚 保暖 羊毛 真皮 手工 定制 正品 "
                       "包邮 官方 限时 "
                       "特价 家用 大容量 便携 迷你 智能 无线 充电 静音 不锈钢 实木 北欧 简约 复古 "
                       "儿童 婴儿 学生 "
                       "办公 户外 运动 跑步 登山 白色 黑色 红色 蓝色 灰色 卡其色 米白 尺码 "
                       "颜色分类 发货 快递 售后 "
                       "质保 退换 评价 收藏 店铺 宝贝 详情 参数 品牌 材质 产地 规格 重量 适用 场景 "
                       "款式 风格 图案 "
                       "工艺 面料 成分 厚薄 弹力 领型 袖型 裙长 腰型 上市 年份 季节 柔软 舒适 亲肤 "
                       "耐磨 轻薄 结实 "
                       "精选 优质 环保 安全 健康 天然 新鲜 进口 国产 经典 创意 礼盒 送礼 节日 生日 "
                       "婚庆 厨房 客厅 "
                       "卧室 浴室 收纳 清洁 茶具 餐具 灯具 窗帘 床品 枕头 毛巾 拖鞋 背包 钱包 手表 "
                       "眼镜 耳机 音箱 "
                       "键盘 鼠标 手机壳 数据线 移动电源 保温杯 化妆品 面膜 口红 香水 洗发水 牙膏 "
                       "零食 坚果 茶叶")
            .split(u' ');
    return words;
}

// Words of class names, module names and keys.
const QStringList& LatinWords() {
    // These end up unescaped in class names, addresses and script property names such as n.price,
    // so they have to stay plain ASCII letters.
    static const QStringList words =
        QStringLiteral("item sku detail price shop gallery thumb promo coupon tab panel header "
                       "footer nav rate service attr desc recommend bar tip cart buy layout "
                       "module banner popup mask list grid card title meta count stock logistics "
                       "delivery guarantee seller brand param image video zoom share favorite")
            .split(u' ');
    return words;
}

// Builds the page text and counts its length in GBK bytes: one for ASCII, two for the rest
// (every character used here has a two-byte form).
class PageText {
public:
    // Folds the upper half of the seed into the lower, so both halves count although the generator
    // takes 32 bits.
    explicit PageText(quint64 seed)
        : random_(quint32(seed ^ (seed >> 32))) {}

    qsizetype bytes() const { return bytes_; }
    QString text() const { return text_; }

    // The only way text gets in, which keeps bytes_ in step with text_. "a，b" adds 1 + 2 + 1 = 4.
    // A character without a two-byte GBK form would make the count drift from the encoded size.
    void add(const QString& text) {
        text_ += text;
        for (const QChar c : text)
            bytes_ += c.unicode() < 0x80 ? 1 : 2;
    }

    // From 0 to below - 1. Each call moves the generator on, so an added or dropped draw changes
    // everything written after it.
    int number(int below) { return int(random_.bounded(below)); }
    // The first digit is 1 to 9, so the number has exactly count digits and no leading zero.
    QString digits(int count) {
        QString text = QString::number(1 + number(9));
        while (text.size() < count)
            text += QChar(u'0' + number(10));
        return text;
    }
    QString hex(int count) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QLatin1Char("0123456789abcdef"[number(16)]);
        return text;
    }
    QString letters(int count) { // the random part of an image's storage name
        static const char alphabet[] =
            "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        QString text;
        for (int i = 0; i < count; ++i)
            text += QLatin1Char(alphabet[number(62)]);
        return text;
    }
    QString latin() { return LatinWords()[number(int(LatinWords().size()))]; }
    QString chinese(int words) {
        QString text;
        for (int i = 0; i < words; ++i) {
            text += ChineseWords()[number(int(ChineseWords().size()))];
            // About one gap in seven gets a comma. The position is tested first, so the last word
            // is never followed by one and costs no draw for it.
            if (i + 1 < words && number(7) == 0)
                text += QStringLiteral("，");
        }
        return text;
    }
    // From 9.00 to 998.99. The second part is padded to two digits: 5 gives ".05".
    QString price() {
        return QStringLiteral("%1.%2")
            .arg(9 + number(990))
            .arg(number(100), 2, 10, QLatin1Char('0'));
    }
    // The ten-digit number is drawn once and written twice, since both %2 markers take the same
    // argument.
    QString image() {
        return QStringLiteral("//img.limu-bench.invalid/imgextra/i%1/%2/O1CN01%3_!!%2.jpg")
            .arg(1 + number(4))
            .arg(digits(10), letters(22));
    }

    // Each arg() call fills the lowest markers still open, one per argument, so the calls must
    // follow the marker numbers: the first latin() fills %1, the two hex() values fill %8 and %9.
    // The words hold no percent sign that a later call could take for a marker.
    void styleRule() {
        add(QStringLiteral(".tb-%1-%2 .%3{margin:%4px %5px;padding:0 %6px;font-size:%7px;"
                           "color:#%8;background:#%9}\n")
                .arg(latin())
                .arg(number(40))
                .arg(latin())
                .arg(number(24))
                .arg(number(24))
                .arg(number(16))
                .arg(12 + number(8))
                .arg(hex(6), hex(6)));
    }
    void scriptModule() {
        // Drawn before the text is put together because it is used twice, in the module's path and
        // as the function's name. The number at its end, as in "tab42", also keeps the name from
        // being a bare word of the list.
        const QString name = latin() + QString::number(number(100));
        add(QStringLiteral("define(\"mod/%1/%2\",[\"require\",\"exports\",\"mod/%3\"],function(r,"
                           "e,t){\"use strict\";var %4=function(n,o){if(!n||!n.%5)return o||%6;"
                           "var a=t.%7(n.%5,\"%8\");return a&&a.length>%9?a.slice(0,%9):a};e.%4="
                           "%4});\n")
                .arg(latin(), name, latin(), name, latin())
                .arg(number(1000))
                .arg(latin(), hex(8))
                .arg(number(50)));
    }
    // %10 is read as marker ten, not as %1 followed by a zero, so it stays open until price()
    // fills it. The title and alt text share %7, and both sides of the thumbnail size share %9,
    // which runs from 40 to 430 in tens.
    void markup() {
        add(QStringLiteral("<li class=\"tb-%1 tb-%1-%2\" data-spm=\"%3.%4\"><a href=\"//item."
                           "limu-bench.invalid/%5/%6.htm\" title=\"%7\"><img src=\"%8_%9x%9.jpg\""
                           " alt=\"%7\"/></a><em class=\"price\">&yen;%10</em></li>\n")
                .arg(latin())
                .arg(number(30))
                .arg(digits(4), digits(5), latin(), digits(12), chinese(4 + number(6)), image())
                .arg(40 + 10 * number(40))
                .arg(price()));
    }
    void description() {
        add(QStringLiteral("<p style=\"text-align:center\">%1。</p>\n<p><img src=\"%2\" "
                           "width=\"750\"/></p>\n")
                .arg(chinese(12 + number(30)), image()));
    }
    // Each entry ends with a comma, so entries can be appended without knowing which is the last;
    // WriteItemPage closes the list with an empty object.
    void sku() {
        add(QStringLiteral("{\"skuId\":\"%1\",\"propPath\":\"%2:%3;%4:%5\",\"price\":\"%6\","
                           "\"quantity\":\"%7\",\"name\":\"%8\"},")
                .arg(digits(13), digits(4), digits(8), digits(4), digits(9), price())
                .arg(number(5000))
                .arg(chinese(2)));
    }

private:
    QRandomGenerator random_;
    QString text_;
    qsizetype bytes_ = 0;
};

} // namespace

ItemPage WriteItemPage(quint64 itemId, const QString& categoryId, qsizetype bytes) {
    PageText page(itemId * 2654435761U + quint64(bytes));
    ItemPage result;
    result.title =
        page.chinese(4 + page.number(5)) + QStringLiteral(" ") + QString::number(itemId % 1000);

    page.add(QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"gbk\">\n<title>%1-"
                            "淘宝网</title>\n<meta name=\"keywords\" content=\"%2\">\n<meta "
                            "name=\"description\" content=\"%3\">\n")
                 .arg(result.title, page.chinese(8), page.chinese(20)));
    for (int i = 0; i < 12; ++i) {
        page.add(QStringLiteral("<link rel=\"stylesheet\" href=\"//assets.limu-bench.invalid/"
                                "tb/%1/%2/index.css?v=%3\">\n<script src=\"//assets.limu-bench."
                                "invalid/tb/%4/%5.js?v=%3\"></script>\n")
                     .arg(page.latin(), page.digits(1) + QStringLiteral(".") + page.digits(2),
                          page.hex(8), page.latin(), page.latin()));
    }
    // Shares of the page, by bytes: style, scripts, markup and description before the item's
    // data, the data itself, then more scripts and markup.
    const qsizetype styleEnd = bytes / 10;
    const qsizetype scriptEnd = bytes * 3 / 10;
    const qsizetype markupEnd = bytes * 6 / 10;
    const qsizetype dataEnd = bytes * 7 / 10;
    page.add(QStringLiteral("<style>\n"));
    while (page.bytes() < styleEnd)
        page.styleRule();
    page.add(QStringLiteral("</style>\n<script>\n"));
    while (page.bytes() < scriptEnd)
        page.scriptModule();
    page.add(QStringLiteral("</script>\n</head>\n<body class=\"tb-detail\">\n<div id=\"page\">\n"
                            "<ul class=\"tb-recommend\">\n"));
    while (page.bytes() < markupEnd) {
        if (page.number(3) == 0)
            page.description();
        else
            page.markup();
    }
    page.add(QStringLiteral("</ul>\n</div>\n<script>window.__ICE_APP_CONTEXT__ = {\"appData\":{"
                            "\"item\":{\"itemId\":\"%1\",\"title\":\"%2\",\"categoryId\":\"%3\","
                            "\"rootCategoryId\":\"%4\",\"brandValueId\":\"%5\",\"images\":[\"%6\","
                            "\"%7\"]},\"seller\":{\"shopId\":\"%8\",\"shopName\":\"%9\"},"
                            "\"skuBase\":{\"skus\":[")
                 .arg(itemId)
                 .arg(result.title, categoryId, page.digits(5), page.digits(9), page.image(),
                      page.image(), page.digits(9), page.chinese(3)));
    while (page.bytes() < dataEnd)
        page.sku();
    page.add(QStringLiteral("{}]}}};</script>\n<script>\n"));
    while (page.bytes() < bytes - 40)
        page.scriptModule();
    page.add(QStringLiteral("</script>\n</body>\n</html>\n"));

    result.gbk = limu::EncodeGbk(page.text());
    return result;
}

// The marker texts are copies of what WriteItemPage writes around the title and the category id.
// Changing a tag, the title's suffix or the spacing of the JSON there without changing it here
// leaves a marker with nothing to match.
QString ItemPageRules() {
    return QStringLiteral("# Rules for the link benchmark's item pages, written for it.\n"
                          "0=__ICE_APP_CONTEXT__\n"
                          "1=\"categoryId\":\"\n"
                          "2=\"\n"
                          "9=<title>\n"
                          "10=\n"
                          "11=</title>\n"
                          "15=-淘宝网\n"
                          "89=199\n");
}

} // namespace limu::bench

#include "tests/support/shared_data.h"

namespace limu::test {

QString SharedDataFolder() {
    const QString fromEnvironment = qEnvironmentVariable("LIMU_SHARED_DATA");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QString::fromUtf8(LIMU_SOURCE_DIR) + QStringLiteral("/../shared/data");
}

QList<SavedItemPage> SavedDesktopItemPages() {
    return {
        {"desktop 2017",
         QStringLiteral("pages/taobao_desktop_item_45383717461_2017_outerHTML_glqglq-Crawler.html"),
         QStringLiteral("50012654"),
         QStringLiteral("AMZ小贝同款头盔镜片哈雷三扣式带框架复古风镜飞行盔多色泡泡镜")},
        {"desktop 2023",
         QStringLiteral("pages/taobao_desktop_item_690907579222_2023-08_bs4_HCL2001-TAOBAO_CRAWL_"
                        "DATA_REDACTED.html"),
         QStringLiteral("50016383"),
         QStringLiteral("纯种英短蓝猫活体蓝白猫幼崽矮脚猫小猫咪活物宠物猫咪英国短毛猫")},
        {"mall 2015",
         QStringLiteral(
             "pages/tmall_desktop_item_18959526273_2015_gitwuhao-zmnxksdf_item.123.html"),
         QStringLiteral("50010167"),
         QStringLiteral("AMH男装韩版2015秋装新款修身水洗微弹牛仔裤长裤NZ2508燊")},
        {"mall 2017",
         QStringLiteral("pages/tmall_desktop_item_543520169712_2017_outerHTML_glqglq-Crawler.html"),
         QStringLiteral("50012031"),
         QStringLiteral("Nike Kobe Mentality 3 科比曼巴精神3代男低帮篮球鞋 884445-500")},
        {"compact desktop config 2022",
         QStringLiteral("fragments/"
                        "taobao_desktop_g_config_637145790668_2022_qq1092738496-CodeSpace_TEST.js"),
         QStringLiteral("201778401"), QString()},
    };
}

} // namespace limu::test

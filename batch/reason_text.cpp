/*
 * Maps each path reason to its fixed wording through one switch.
 */
#include "batch/reason_text.h"

namespace limu {

QString ReasonText(PathReason reason) {
    switch (reason) {
    case PathReason::Found:
        return QString();
    case PathReason::PageNotOpened:
        return QStringLiteral("页面没有打开");
    case PathReason::NeedsLogin:
        return QStringLiteral("需要登录或验证");
    case PathReason::NoCategoryInPage:
        return QStringLiteral("页面里没有类目");
    case PathReason::NotInTables:
        return QStringLiteral("类目表里没有");
    case PathReason::Frozen:
        return QStringLiteral("已冻结");
    }
    // Reached only by a value without a case; with no default label, compilers can warn about an
    // enumerator left out.
    return QString();
}

} // namespace limu

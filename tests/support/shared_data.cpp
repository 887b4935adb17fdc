#include "tests/support/shared_data.h"

namespace limu::test {

QString SharedDataFolder() {
    const QString fromEnvironment = qEnvironmentVariable("LIMU_SHARED_DATA");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QString::fromUtf8(LIMU_SOURCE_DIR) + QStringLiteral("/../shared/data");
}

} // namespace limu::test

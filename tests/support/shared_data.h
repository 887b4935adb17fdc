#pragma once

#include <QString>

namespace limu::test {

// The shared reference data: LIMU_SHARED_DATA, else the folder beside the repository.
QString SharedDataFolder();

} // namespace limu::test

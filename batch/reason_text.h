#pragma once

#include "query/path_reason.h"

#include <QString>

namespace limu {

// The few words the user is given for why no category path came out: the results table's
// "备注" column and the tool tip of the category line. Empty for a path found.
QString ReasonText(PathReason reason);

} // namespace limu

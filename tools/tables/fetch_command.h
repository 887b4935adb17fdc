#pragma once

#include <QStringList>

namespace limu::tools {

// limu-tables fetch: walks the open platform's category tree into an export file.
int RunFetchCommand(const QStringList& arguments);

} // namespace limu::tools

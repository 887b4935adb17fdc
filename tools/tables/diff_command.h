#pragma once

#include <QStringList>

namespace limu::tools {

// limu-tables diff OLD NEW: what changed between two exports, and which files it touches.
int RunDiffCommand(const QStringList& arguments);

} // namespace limu::tools

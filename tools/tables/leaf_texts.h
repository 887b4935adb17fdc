#pragma once

#include "tools/tables/category_tree.h"

#include <QString>

namespace limu::tools {

// The two plain halves of a leaf's path as the tables store them: the prefix is the parent
// path with "^" after every level, the leaf is the category's own name. A one-level path is
// split after its first non-blank character, so that neither half is blank; the program's
// batch query shows nothing when either half is.
struct LeafTexts {
    QString prefix;
    QString leaf;
    bool ok = false; // false for a one-level name with a single non-blank character
};

LeafTexts SplitLeafPath(const QStringList& levels);

} // namespace limu::tools

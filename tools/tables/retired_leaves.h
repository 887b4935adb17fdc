#pragma once

#include "tools/tables/category_tree.h"
#include "tools/tables/replacements.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace limu::tools {

struct OlderLeaves {
    QList<LeafPath> leaves; // ascending by cid; line 0 for leaves read from tables
    QStringList errors;
};

// The leaves of an older source with their paths as they were there: either an export (its
// leaves, deleted ones included, built with the replacements) or a folder of five built table
// files (every record, decoded as the program decodes it, so leaves it kept itself come along).
OlderLeaves ReadOlderLeaves(const QString& path, const Replacements& replacements);

// The leaves of older that current lacks, in older's order.
QList<LeafPath> RetiredFrom(const QList<LeafPath>& current, const QList<LeafPath>& older);

} // namespace limu::tools

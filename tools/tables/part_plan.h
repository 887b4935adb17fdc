#pragma once

#include "tools/tables/category_tree.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace limu::tools {

inline constexpr int LeafPartCount = 4;

// How leaves spread over the four LeafTable parts. The program reads part 1 first and the
// others only when the id is not in the earlier ones (a batch run fetches each once, when an
// item first needs it), so the most-queried categories belong in part 1.
struct PartPlan {
    QStringList firstIds;   // leaves placed first, in this order; the rest keep export order
    QList<qsizetype> sizes; // records of parts 1 to 3; part 4 takes the rest. Empty: see below
};

// Leaf indices per part. Without sizes the leaves are dealt evenly over the four parts; with
// first ids and no sizes, part 1 holds exactly the listed leaves and the rest are dealt evenly
// over parts 2 to 4.
struct Placement {
    std::array<QList<qsizetype>, LeafPartCount> parts;
    QStringList warnings;
    QStringList errors;
};

Placement PlaceLeaves(const QList<LeafPath>& leaves, const PartPlan& plan);

// Ids from a most-queried list: decimal ids separated by line breaks, blanks or commas; "#"
// starts a comment that runs to the end of the line.
struct IdList {
    QStringList ids;
    QStringList errors; // one for each word that is no id, with its line
};
IdList ParseIdList(const QString& text);

// "100,200,300" → sizes of parts 1 to 3; nothing for any other text.
std::optional<QList<qsizetype>> ParsePartSizes(const QString& text);

} // namespace limu::tools

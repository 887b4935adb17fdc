#pragma once

#include "tools/tables/category_tree.h"
#include "tools/tables/part_plan.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>

namespace limu::tools {

// One leaf as the tables hold it, with what a lookup must give back.
struct TableRecord {
    QString id;
    int part = 0; // 0 to 3
    QString prefixKey;
    QString path; // "A==>B==>C"
    int line = 0;
};

// The texts of the five table files, before they are written in GBK.
struct TableTexts {
    QString prefixTable;
    std::array<QString, LeafPartCount> parts;
};

struct BuiltTables {
    TableTexts texts;
    QList<TableRecord> records; // part by part, in placement order
    int prefixCount = 0;
    int escapes = 0; // characters stored escaped, over all prefix and leaf texts
    QStringList errors;
};

// Each leaf becomes the LeafTable record 篼<id>*i<key>d<leaf>; its prefix is stored once in
// the PrefixTable as i<key>d<prefix>, keys being decimal numbers. Each file opens with its
// validity marker, where no lookup can take it for part of a record, and ends with a record
// start, so that the last record is ended like every other. A character the encoder cannot
// store in GBK is an error that names its category.
BuiltTables BuildTables(const QList<LeafPath>& leaves, const Placement& placement);

} // namespace limu::tools

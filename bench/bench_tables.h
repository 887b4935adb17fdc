#pragma once

#include "tools/tables/table_builder.h"

#include <QList>
#include <QString>

namespace limu::bench {

// Category tables built by the table builder from the marketplace's whole category tree, or
// from a generated tree of the same size when the reference data is not there.
struct BenchTables {
    tools::TableTexts texts;
    QList<tools::TableRecord> records;
    QString source; // what the tables were built from
};

const BenchTables& Tables();

// The marketplace's category export the tables are built from, when it is there.
QString CategoryExportPath();

} // namespace limu::bench

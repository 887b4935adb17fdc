#pragma once

#include "tools/tables/part_plan.h"
#include "tools/tables/replacements.h"
#include "tools/tables/table_builder.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace limu::tools {

struct BuildRequest {
    QString exportPath;
    QString outDir;
    Replacements replacements;
    PartPlan plan;
    bool fullCheck = false;
    // Older exports or folders of built tables, newest first: their leaves that this export
    // lacks stay in the tables with the path they had there (the first source that holds a
    // leaf gives its path).
    QStringList keepRetiredFrom;
    bool dropDeleted = false; // leave out the leaves the export flags deleted
};

// What one build did: counts, file sizes and the time of each step.
struct BuildOutcome {
    bool ok = false;
    QStringList errors;
    QStringList warnings;
    int categories = 0;
    int leaves = 0;
    int childlessParents = 0;
    int deletedLeaves = 0; // flagged deleted in the export: kept, unless dropDeleted
    int keptRetired = 0;   // leaves taken from the older sources
    int prefixes = 0;
    int escapes = 0;
    QList<int> partRecords;
    QList<qint64> fileBytes; // prefix table, then the parts
    qint64 readMs = 0, buildMs = 0, writeMs = 0, verifyMs = 0, totalMs = 0;
    QList<TableRecord> records;
};

// Reads the export, builds the five texts, writes them, reads them back from disk and
// resolves every leaf through the program's lookup. Nothing is written when the export or the
// build has errors.
BuildOutcome BuildTablesFromExport(const BuildRequest& request);

} // namespace limu::tools

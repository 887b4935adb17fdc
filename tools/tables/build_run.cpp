#include "tools/tables/build_run.h"

#include "tools/tables/category_export.h"
#include "tools/tables/category_tree.h"
#include "tools/tables/retired_leaves.h"
#include "tools/tables/table_check.h"
#include "tools/tables/table_files.h"

#include <QElapsedTimer>

namespace limu::tools {

BuildOutcome BuildTablesFromExport(const BuildRequest& request) {
    BuildOutcome outcome;
    QElapsedTimer total;
    total.start();
    QElapsedTimer step;
    step.start();

    const CategoryExport exported = ReadCategoryExport(request.exportPath);
    outcome.errors += exported.errors;
    CategoryTree tree =
        BuildCategoryTree(exported.categories, request.replacements,
                          request.dropDeleted ? DeletedLeaves::Drop : DeletedLeaves::Keep);
    outcome.errors += tree.errors;
    outcome.categories = tree.categoryCount;
    outcome.childlessParents = tree.childlessParents;
    outcome.deletedLeaves = tree.deletedLeaves;
    // Retired leaves go after the current ones, so that an even deal puts them in the last
    // parts, which the program reads only for ids the earlier ones lack.
    for (const QString& source : request.keepRetiredFrom) {
        if (!outcome.errors.isEmpty())
            break;
        const OlderLeaves older = ReadOlderLeaves(source, request.replacements);
        outcome.errors += older.errors;
        const QList<LeafPath> retired = RetiredFrom(tree.leaves, older.leaves);
        tree.leaves += retired;
        outcome.keptRetired += int(retired.size());
    }
    outcome.leaves = int(tree.leaves.size());
    outcome.readMs = step.restart();
    if (!outcome.errors.isEmpty())
        return outcome;

    const Placement placement = PlaceLeaves(tree.leaves, request.plan);
    outcome.warnings += placement.warnings;
    outcome.errors += placement.errors;
    if (!outcome.errors.isEmpty())
        return outcome;
    const BuiltTables built = BuildTables(tree.leaves, placement);
    outcome.errors += built.errors;
    outcome.prefixes = built.prefixCount;
    outcome.escapes = built.escapes;
    for (const auto& part : placement.parts)
        outcome.partRecords.append(int(part.size()));
    outcome.buildMs = step.restart();
    if (!outcome.errors.isEmpty())
        return outcome;

    outcome.errors += WriteTableFiles(request.outDir, built.texts);
    if (!outcome.errors.isEmpty())
        return outcome;
    outcome.fileBytes = TableFileSizes(request.outDir);
    outcome.writeMs = step.restart();

    const TableFilesRead read = ReadTableFiles(request.outDir);
    outcome.errors += read.errors;
    if (!outcome.errors.isEmpty())
        return outcome;
    const TableTexts& readBack = read.texts;
    if (readBack.prefixTable != built.texts.prefixTable)
        outcome.errors.append(QStringLiteral("the PrefixTable file does not read back as written"));
    for (int part = 0; part < LeafPartCount; ++part) {
        if (readBack.parts[size_t(part)] != built.texts.parts[size_t(part)]) {
            outcome.errors.append(
                QStringLiteral("LeafTable part %1 does not read back as written").arg(part + 1));
        }
    }
    outcome.errors += CheckTables(readBack, built.records, request.fullCheck);
    // Last, and only for a set that read back whole: what the data server takes for a set.
    if (outcome.errors.isEmpty())
        outcome.errors += WriteTableManifest(request.outDir);
    outcome.verifyMs = step.restart();
    outcome.totalMs = total.elapsed();
    outcome.records = built.records;
    outcome.ok = outcome.errors.isEmpty();
    return outcome;
}

} // namespace limu::tools

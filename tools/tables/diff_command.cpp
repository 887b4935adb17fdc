#include "tools/tables/diff_command.h"

#include "tools/tables/category_export.h"
#include "tools/tables/plan_options.h"
#include "tools/tables/tree_diff.h"

#include <QCommandLineParser>
#include <QHash>
#include <QTextStream>

namespace limu::tools {

namespace {

QString Column(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}

} // namespace

int RunDiffCommand(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "What changed between two category exports: counts, then one tab-separated line a\n"
        "change (kind, cid, old path, new path, table file, note; \"-\" for none), then the\n"
        "table files that a build with the same options writes differently.\n"
        "Exit status 0: no change, 1: changes, 2: trouble."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("old"), QStringLiteral("The older export."));
    parser.addPositionalArgument(QStringLiteral("new"), QStringLiteral("The newer export."));
    const PlanOptions planOptions;
    planOptions.addTo(&parser);
    parser.process(arguments);
    if (parser.positionalArguments().size() != 2) {
        err << "limu-tables diff: give the old and the new export\n";
        return 2;
    }
    const PlanChoice choice = ReadPlanOptions(parser, planOptions);
    if (!choice.error.isEmpty()) {
        err << "limu-tables diff: " << choice.error << "\n";
        return 2;
    }
    const QString oldPath = parser.positionalArguments().at(0);
    const QString newPath = parser.positionalArguments().at(1);
    const CategoryExport before = ReadCategoryExport(oldPath);
    const CategoryExport after = ReadCategoryExport(newPath);
    QStringList errors;
    for (const QString& error : before.errors)
        errors.append(oldPath + QStringLiteral(": ") + error);
    for (const QString& error : after.errors)
        errors.append(newPath + QStringLiteral(": ") + error);
    TreeDiff diff;
    if (errors.isEmpty()) {
        diff = DiffTrees(before.categories, after.categories, choice.replacements, choice.plan);
        errors = diff.errors;
    }
    if (!errors.isEmpty()) {
        for (const QString& error : errors)
            err << "error: " << error << "\n";
        return 2;
    }

    QHash<TreeChange::Kind, int> counts;
    for (const TreeChange& change : diff.changes)
        ++counts[change.kind];
    out << "# limu-tables diff " << oldPath << " " << newPath << "\n";
    for (TreeChange::Kind kind : AllKinds())
        out << "count\t" << KindName(kind) << "\t" << counts.value(kind) << "\n";
    for (const TreeChange& change : diff.changes) {
        out << KindName(change.kind) << "\t" << change.id << "\t" << Column(change.oldPath) << "\t"
            << Column(change.newPath) << "\t" << Column(change.part) << "\t" << Column(change.note)
            << "\n";
    }
    for (const QString& note : diff.notes)
        out << "# " << note << "\n";
    out << "files\t" << Column(diff.changedFiles.join(QLatin1Char(' '))) << "\n";
    return diff.changes.isEmpty() ? 0 : 1;
}

} // namespace limu::tools

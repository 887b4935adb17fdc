#include "bench/bench_tables.h"

#include "tools/tables/category_export.h"
#include "tools/tables/category_tree.h"
#include "tools/tables/part_plan.h"
#include "tools/tables/replacements.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cstdio>
#include <cstdlib>

namespace limu::bench {

namespace {

QString SharedDataFolder() {
    const QByteArray fromEnv = qgetenv("LIMU_SHARED_DATA");
    if (!fromEnv.isEmpty())
        return QString::fromLocal8Bit(fromEnv);
    return QStringLiteral(LIMU_SOURCE_DIR "/../shared/data");
}

// The real tree's shape: 182 top levels, 42,828 categories, depth 1 to 4, names of a few
// Chinese characters with "/" inside some.
QList<tools::Category> GeneratedTree() {
    QRandomGenerator random(20200727);
    const auto name = [&random] {
        QString text;
        const int length = 2 + int(random.bounded(6));
        for (int i = 0; i < length; ++i)
            text += QChar(char16_t(0x4E00 + random.bounded(0x5000)));
        if (random.bounded(4) == 0)
            text += QLatin1Char('/') + QChar(char16_t(0x4E00 + random.bounded(0x5000)));
        return text;
    };
    QList<tools::Category> categories;
    QList<int> parents; // indices of categories that may get children
    int nextId = 1;
    const auto add = [&](const QString& parentId, int depth) {
        tools::Category category;
        category.id = QString::number(nextId++);
        category.parentId = parentId;
        category.name = name();
        category.line = int(categories.size()) + 1;
        categories.append(category);
        if (depth < 4)
            parents.append(int(categories.size()) - 1);
    };
    for (int i = 0; i < 182; ++i)
        add(QStringLiteral("0"), 1);
    QList<int> depthOf(182, 1);
    while (categories.size() < 42828) {
        const int parent = parents[int(random.bounded(qsizetype(parents.size())))];
        add(categories[parent].id, depthOf[parent] + 1);
        depthOf.append(depthOf[parent] + 1);
        categories[parent].isParent = true;
    }
    return categories;
}

BenchTables Build() {
    BenchTables tables;
    const QString exportPath = CategoryExportPath();
    QList<tools::Category> categories;
    if (QFileInfo::exists(exportPath)) {
        const tools::CategoryExport exported = tools::ReadCategoryExport(exportPath);
        categories = exported.categories;
        tables.source =
            QStringLiteral("the real category tree (%1 categories)").arg(categories.size());
    } else {
        categories = GeneratedTree();
        tables.source = QStringLiteral("a generated tree of %1 categories (%2 not found)")
                            .arg(categories.size())
                            .arg(QDir::cleanPath(exportPath));
    }
    tools::Replacement noBreakSpace;
    tools::ParseReplacement(QStringLiteral("U+00A0=U+0020"), &noBreakSpace);
    const tools::CategoryTree tree = tools::BuildCategoryTree(categories, {noBreakSpace});
    const tools::Placement placement = tools::PlaceLeaves(tree.leaves, tools::PartPlan{});
    tools::BuiltTables built = tools::BuildTables(tree.leaves, placement);
    if (!tree.errors.isEmpty() || !built.errors.isEmpty()) {
        std::fprintf(stderr, "the tables could not be built: %s\n",
                     qPrintable((tree.errors + built.errors).join(QLatin1Char('\n'))));
        std::exit(2);
    }
    tables.texts = built.texts;
    tables.records = built.records;
    return tables;
}

} // namespace

QString CategoryExportPath() {
    return SharedDataFolder() + QStringLiteral("/itemcats-2020-07-27.txt");
}

const BenchTables& Tables() {
    static const BenchTables tables = Build();
    return tables;
}

} // namespace limu::bench

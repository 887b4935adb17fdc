#include "tools/tables/find_commands.h"

#include "query/category_index.h"
#include "query/category_search.h"
#include "query/category_suggest.h"
#include "tools/tables/console.h"
#include "tools/tables/table_files.h"

#include <QCommandLineParser>
#include <QFile>
#include <QTextStream>
#include <limits>

namespace limu::tools {

namespace {

const QCommandLineOption TablesOption(QStringLiteral("tables"),
                                      QStringLiteral("Folder of the five files (default: .)."),
                                      QStringLiteral("dir"), QStringLiteral("."));

struct LoadedIndex {
    CategoryIndex index;
    bool ok = false;
};

LoadedIndex LoadIndex(const QString& folder, const char* command) {
    LoadedIndex loaded;
    const TableFilesRead read = ReadTableFiles(folder);
    if (!read.errors.isEmpty()) {
        for (const QString& error : read.errors)
            Err() << "limu-tables " << command << ": " << error << "\n";
        return loaded;
    }
    loaded.index = BuildCategoryIndex(read.asReceived());
    loaded.ok = true;
    return loaded;
}

QString IdsLine(const CategoryIndex& index, const QList<CategorySuggestion>& suggestions) {
    QStringList ids;
    for (const CategorySuggestion& suggestion : suggestions)
        ids.append(index.leaves[suggestion.leaf].id);
    return ids.join(QLatin1Char('\t'));
}

} // namespace

int FindCommand(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Lists the leaves whose path holds TEXT (Latin letters in any case, full-width letters\n"
        "and digits as half-width), or the leaf whose id TEXT is, one \"id<TAB>path\" a line:\n"
        "matches in the leaf's own name first, shorter paths first."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("text"), QStringLiteral("The text to find."));
    const QCommandLineOption limit(QStringLiteral("limit"),
                                   QStringLiteral("Lines at most (default: all)."),
                                   QStringLiteral("n"));
    parser.addOptions({TablesOption, limit});
    parser.process(arguments);
    if (parser.positionalArguments().size() != 1) {
        Err() << "limu-tables find: give one text\n";
        return 2;
    }
    int most = std::numeric_limits<int>::max();
    if (parser.isSet(limit)) {
        bool ok = false;
        most = parser.value(limit).toInt(&ok);
        if (!ok || most < 0) {
            Err() << "limu-tables find: --limit takes a count, not " << parser.value(limit) << "\n";
            return 2;
        }
    }
    const LoadedIndex loaded = LoadIndex(parser.value(TablesOption), "find");
    if (!loaded.ok)
        return 1;
    const CategorySearch search =
        FindCategories(loaded.index, parser.positionalArguments().first(), most);
    for (const CategoryMatch& match : search.shown) {
        const IndexedLeaf& leaf = loaded.index.leaves[match.leaf];
        Out() << leaf.id << '\t' << leaf.path << '\n';
    }
    Err() << search.total << " leaves\n";
    return search.total > 0 ? 0 : 1;
}

int SuggestCommand(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Suggests leaves for an item title from the category tree alone. With TITLE: the five\n"
        "leaves, best first, one \"id<TAB>path<TAB>matched words\" a line. Without: reads\n"
        "titles from standard input (UTF-8), one a line, and writes one line per title: the\n"
        "suggested ids, best first, tab-separated (an empty line where nothing matched)."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("title"), QStringLiteral("The item title."),
                                 QStringLiteral("[title]"));
    parser.addOptions({TablesOption});
    parser.process(arguments);
    if (parser.positionalArguments().size() > 1) {
        Err() << "limu-tables suggest: give one title (quote it), or none to read standard "
                 "input\n";
        return 2;
    }
    const LoadedIndex loaded = LoadIndex(parser.value(TablesOption), "suggest");
    if (!loaded.ok)
        return 1;
    const CategoryIndex& index = loaded.index;
    if (parser.positionalArguments().size() == 1) {
        const QList<CategorySuggestion> suggestions =
            SuggestCategories(index, parser.positionalArguments().first());
        for (const CategorySuggestion& suggestion : suggestions) {
            const IndexedLeaf& leaf = index.leaves[suggestion.leaf];
            Out() << leaf.id << '\t' << leaf.path << '\t'
                  << suggestion.reasons.join(QStringLiteral("、")) << '\n';
        }
        return suggestions.isEmpty() ? 1 : 0;
    }
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        Err() << "limu-tables suggest: cannot read standard input\n";
        return 1;
    }
    for (;;) {
        // Standard input is sequential: only a read that gives nothing tells its end.
        const QByteArray line = in.readLine();
        if (line.isEmpty())
            break;
        QString title = QString::fromUtf8(line);
        while (title.endsWith(QLatin1Char('\n')) || title.endsWith(QLatin1Char('\r')))
            title.chop(1);
        Out() << IdsLine(index, SuggestCategories(index, title)) << '\n';
    }
    return 0;
}

} // namespace limu::tools

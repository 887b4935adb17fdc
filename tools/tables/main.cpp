// limu-tables: builds and checks the program's category tables, and looks into built ones.
#include "query/category_tables.h"
#include "query/table_format.h"
#include "query/table_text.h"
#include "tools/tables/build_run.h"
#include "tools/tables/console.h"
#include "tools/tables/diff_command.h"
#include "tools/tables/fetch_command.h"
#include "tools/tables/find_commands.h"
#include "tools/tables/plan_options.h"
#include "tools/tables/table_files.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

using namespace limu;
using namespace limu::tools;

namespace {

namespace tf = limu::table_format;

const char* const Usage = "usage:\n"
                          "  limu-tables fetch --credentials <file> --out <export> [options]\n"
                          "  limu-tables build <export> --out <dir> [options]\n"
                          "  limu-tables diff <old export> <new export> [options]\n"
                          "  limu-tables lookup <cid>... [--ids <file>] [--tables <dir>]\n"
                          "  limu-tables decode <record or encoded text | ->\n"
                          "  limu-tables find <text> [--tables <dir>] [--limit <n>]\n"
                          "  limu-tables suggest [title] [--tables <dir>]\n"
                          "  limu-tables <command> --help\n";

// Control characters (the escape mark among them) shown as \xNN.
QString Visible(const QString& text) {
    QString shown;
    for (QChar c : text) {
        if (c.unicode() < 0x20)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

int Build(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Builds tblm_f1.txt and tblm_f2_1d.txt..tblm_f2_4d.txt from a category export\n"
        "(cid,parent_cid,'name',is_parent), then reads them back and resolves every leaf."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("export"),
                                 QStringLiteral("The category export (UTF-8)."));
    const QCommandLineOption out(
        QStringLiteral("out"), QStringLiteral("Folder for the five files."), QStringLiteral("dir"));
    const PlanOptions planOptions;
    const QCommandLineOption fullCheck(
        QStringLiteral("full-check"),
        QStringLiteral("Also search the whole tables for every leaf, as the program does (slow)."));
    const QCommandLineOption keepRetired(
        QStringLiteral("keep-retired"),
        QStringLiteral("An older export, or the folder of the tables now published: its leaves\n"
                       "that this export lacks keep the path they had there (repeatable, newest\n"
                       "first)."),
        QStringLiteral("export or dir"));
    const QCommandLineOption dropDeleted(
        QStringLiteral("drop-deleted"),
        QStringLiteral("Leave out the leaves the export flags deleted (by default they stay)."));
    planOptions.addTo(&parser);
    parser.addOptions({out, fullCheck, keepRetired, dropDeleted});
    parser.process(arguments);

    if (parser.positionalArguments().size() != 1 || !parser.isSet(out)) {
        Err() << "limu-tables build: give one export file and --out <dir>\n";
        return 2;
    }
    BuildRequest request;
    request.exportPath = parser.positionalArguments().first();
    request.outDir = parser.value(out);
    request.fullCheck = parser.isSet(fullCheck);
    request.keepRetiredFrom = parser.values(keepRetired);
    request.dropDeleted = parser.isSet(dropDeleted);
    if (request.dropDeleted && !request.keepRetiredFrom.isEmpty()) {
        Err() << "limu-tables build: --drop-deleted and --keep-retired pull opposite ways; give "
                 "one\n";
        return 2;
    }
    const PlanChoice choice = ReadPlanOptions(parser, planOptions);
    if (!choice.error.isEmpty()) {
        Err() << "limu-tables build: " << choice.error << "\n";
        return 2;
    }
    request.replacements = choice.replacements;
    request.plan = choice.plan;

    const BuildOutcome outcome = BuildTablesFromExport(request);
    for (const QString& warning : outcome.warnings)
        Err() << "warning: " << warning << "\n";
    if (!outcome.ok) {
        for (const QString& error : outcome.errors)
            Err() << "error: " << error << "\n";
        Err() << "limu-tables build: FAILED, " << outcome.errors.size() << " error(s)\n";
        return 1;
    }
    const QStringList names = TableFileNames();
    Out() << "categories " << outcome.categories << ", leaves " << outcome.leaves
          << ", parents without children " << outcome.childlessParents << " (not in the tables)\n";
    if (outcome.deletedLeaves > 0) {
        Out() << "leaves flagged deleted " << outcome.deletedLeaves
              << (request.dropDeleted ? " (left out)\n" : " (kept)\n");
    }
    if (!request.keepRetiredFrom.isEmpty())
        Out() << "retired leaves kept from older sources " << outcome.keptRetired << "\n";
    Out() << "prefixes " << outcome.prefixes << ", escaped characters " << outcome.escapes << "\n";
    Out() << names[0] << ": " << outcome.fileBytes.value(0) << " bytes\n";
    for (int part = 0; part < LeafPartCount; ++part) {
        Out() << names[part + 1] << ": " << outcome.partRecords.value(part) << " records, "
              << outcome.fileBytes.value(part + 1) << " bytes\n";
    }
    Out() << "verified " << outcome.records.size() << " leaves"
          << (request.fullCheck ? " (whole-table search too)" : "") << "\n";
    Out() << "time: read " << outcome.readMs << " ms, build " << outcome.buildMs << " ms, write "
          << outcome.writeMs << " ms, verify " << outcome.verifyMs << " ms, total "
          << outcome.totalMs << " ms\n";
    return 0;
}

// Prints what the program finds for one id; false when it shows no path.
bool LookUpOne(const TableTexts& texts, const QString& id) {
    for (int part = 0; part < LeafPartCount; ++part) {
        const LeafRecord record = FindLeafRecord(texts.parts[size_t(part)], id);
        if (!record.found)
            continue;
        Out() << "part " << part + 1 << " (" << TableFileNames().value(part + 1) << ")\n";
        if (!record.complete) {
            Out() << "the record has no record start after it: the program shows no path\n";
            return false;
        }
        const QString prefix = LookupPrefix(texts.prefixTable, record.prefixKey);
        const QString leaf = DecodeTableText(record.leafText);
        Out() << "prefix key: " << record.prefixKey << "\n"
              << "prefix:     " << prefix << "\n"
              << "leaf text:  " << Visible(record.leafText) << "\n"
              << "leaf:       " << leaf << "\n"
              << "path:       " << CategoryPathText(prefix, leaf) << "\n";
        return true;
    }
    Out() << "cid " << id << " is in no LeafTable part\n";
    return false;
}

int Lookup(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Looks category ids up in built tables the way the program does."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("cid"), QStringLiteral("Category ids."),
                                 QStringLiteral("<cid>..."));
    const QCommandLineOption tables(QStringLiteral("tables"),
                                    QStringLiteral("Folder of the five files (default: .)."),
                                    QStringLiteral("dir"), QStringLiteral("."));
    const QCommandLineOption ids(
        QStringLiteral("ids"),
        QStringLiteral("File of more ids, separated by spaces, commas or line ends."),
        QStringLiteral("file"));
    parser.addOptions({tables, ids});
    parser.process(arguments);
    QStringList wanted = parser.positionalArguments();
    if (parser.isSet(ids)) {
        QFile file(parser.value(ids));
        if (!file.open(QIODevice::ReadOnly)) {
            Err() << "limu-tables lookup: " << file.fileName() << ": " << file.errorString()
                  << "\n";
            return 1;
        }
        const IdList list = ParseIdList(QString::fromUtf8(file.readAll()));
        wanted += list.ids;
        if (!list.errors.isEmpty()) {
            for (const QString& error : list.errors)
                Err() << file.fileName() << ": " << error << "\n";
            return 1;
        }
    }
    if (wanted.isEmpty()) {
        Err() << "limu-tables lookup: give a category id\n";
        return 2;
    }
    const TableFilesRead read = ReadTableFiles(parser.value(tables));
    if (!read.errors.isEmpty()) {
        for (const QString& error : read.errors)
            Err() << "error: " << error << "\n";
        return 1;
    }
    const TableTexts& texts = read.texts;
    bool allShown = true;
    for (const QString& id : wanted) {
        if (wanted.size() > 1)
            Out() << "cid " << id << "\n";
        allShown = LookUpOne(texts, id) && allShown;
    }
    return allShown ? 0 : 1;
}

int Decode(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Decodes a LeafTable record (篼<cid>*i<key>d<leaf>), a PrefixTable record\n"
        "(i<key>d<prefix>) or an encoded text. \"-\" reads the text from standard input (UTF-8)."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("text"), QStringLiteral("The text, or -."));
    parser.process(arguments);
    if (parser.positionalArguments().size() != 1) {
        Err() << "limu-tables decode: give one text or -\n";
        return 2;
    }
    QString text = parser.positionalArguments().first();
    if (text == QLatin1String("-")) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return 1;
        text = QString::fromUtf8(in.readAll());
        while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
            text.chop(1);
    }
    if (text.startsWith(QChar(tf::RecordSeparator))) {
        const qsizetype star = text.indexOf(QChar(tf::IdEnd));
        const QString id = text.mid(1, star - 1);
        const QString record =
            text.endsWith(QChar(tf::RecordSeparator)) ? text : text + QChar(tf::RecordSeparator);
        const LeafRecord leaf = FindLeafRecord(record, id);
        Out() << "cid:        " << id << "\n"
              << "prefix key: " << leaf.prefixKey << "\n"
              << "leaf:       " << DecodeTableText(leaf.leafText) << "\n";
        return leaf.found ? 0 : 1;
    }
    if (text.startsWith(QChar(tf::PrefixKeyStart))) {
        const qsizetype keyEnd = text.indexOf(QChar(tf::PrefixKeyEnd));
        if (keyEnd > 1) {
            QString body = text.mid(keyEnd + 1);
            const qsizetype next = body.indexOf(QChar(tf::PrefixKeyStart));
            if (next >= 0)
                body.truncate(next);
            Out() << "prefix key: " << text.mid(1, keyEnd - 1) << "\n"
                  << "prefix:     " << DecodeTableText(body) << "\n";
            return 0;
        }
    }
    Out() << DecodeTableText(text) << "\n";
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("limu-tables"));
    QStringList arguments = QCoreApplication::arguments();
    const QString command = arguments.value(1);
    if (arguments.size() > 1)
        arguments.removeAt(1);
    int result = 2;
    if (command == QLatin1String("fetch"))
        result = RunFetchCommand(arguments);
    else if (command == QLatin1String("diff"))
        result = RunDiffCommand(arguments);
    else if (command == QLatin1String("build"))
        result = Build(arguments);
    else if (command == QLatin1String("lookup"))
        result = Lookup(arguments);
    else if (command == QLatin1String("decode"))
        result = Decode(arguments);
    else if (command == QLatin1String("find"))
        result = FindCommand(arguments);
    else if (command == QLatin1String("suggest"))
        result = SuggestCommand(arguments);
    else
        Err() << Usage;
    Out().flush();
    Err().flush();
    return result;
}

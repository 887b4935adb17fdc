#include "tests/batch/python_read_back.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

namespace limu::test {

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

const char kXlsxScript[] = R"(
import json, sys
import openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.active
rows = []
for row in sheet.iter_rows(min_row=1, max_row=sheet.max_row, min_col=1, max_col=sheet.max_column):
    rows.append([None if c.value is None else
                 {"v": c.value if isinstance(c.value, str) else repr(c.value), "t": c.data_type}
                 for c in row])
print(json.dumps({"sheets": book.sheetnames, "active": sheet.title, "rows": rows}))
)";

const char kCsvScript[] = R"(
import csv, json, sys
raw = open(sys.argv[1], 'rb').read()
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    rows = list(csv.reader(f, strict=True))
print(json.dumps({"bom": raw.startswith(b'\xef\xbb\xbf'), "rows": rows}))
)";

struct PythonRun {
    bool ok = false;
    QByteArray output;
    QString problem; // what it wrote on its error stream when it failed
};

PythonRun Run(const QStringList& arguments) {
    QProcess process;
    process.start(kPython, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {false, {}, QString::fromUtf8(process.readAllStandardError())};
    return {true, process.readAllStandardOutput(), {}};
}

ReadBack Read(const char* script, const char* module, const QString& path) {
    ReadBack back;
    if (!QFileInfo(kPython).isExecutable() ||
        !Run({QStringLiteral("-c"), QStringLiteral("import ") + QLatin1String(module)}).ok) {
        back.readerMissing = true;
        back.problem = QStringLiteral("%1 with the module %2 is needed to read the file back "
                                      "(scripts/deps.sh installs it)")
                           .arg(kPython, QLatin1String(module));
        return back;
    }
    const PythonRun read = Run({QStringLiteral("-c"), QString::fromUtf8(script), path});
    if (!read.ok) {
        back.problem = read.problem;
        return back;
    }
    QJsonParseError error;
    back.result = QJsonDocument::fromJson(read.output, &error).object();
    if (error.error != QJsonParseError::NoError)
        back.problem = error.errorString();
    return back;
}

} // namespace

ReadBack ReadXlsx(const QString& path) {
    return Read(kXlsxScript, "openpyxl", path);
}

ReadBack ReadCsv(const QString& path) {
    return Read(kCsvScript, "csv", path);
}

} // namespace limu::test

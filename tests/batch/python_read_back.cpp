#include "tests/batch/python_read_back.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

namespace limu::test {

namespace {

const QString Python = QStringLiteral("/usr/bin/python3");

const char XlsxScript[] = R"(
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

const char XlsxBookScript[] = R"py(
import json, re, sys, zipfile
import openpyxl
book = openpyxl.load_workbook(sys.argv[1])
def cells(sheet):
    return [[None if c.value is None else
             {"v": c.value if isinstance(c.value, str) else repr(c.value), "t": c.data_type}
             for c in row]
            for row in sheet.iter_rows(min_row=1, max_row=sheet.max_row, min_col=1,
                                       max_col=sheet.max_column)]
archive = zipfile.ZipFile(sys.argv[1])
def text(name):
    return archive.read(name).decode('utf-8')
def target(base, rels, rid):
    found = re.search(r'Id="%s"[^>]*Target="([^"]+)"' % rid, rels) or \
            re.search(r'Target="([^"]+)"[^>]*Id="%s"' % rid, rels)
    path = (base + '/' + found.group(1)).split('/')
    parts = []
    for part in path:
        if part == '..':
            parts.pop()
        elif part not in ('', '.'):
            parts.append(part)
    return '/'.join(parts)
def rels_of(name):
    folder, file = name.rsplit('/', 1)
    rels = folder + '/_rels/' + file + '.rels'
    return text(rels) if rels in archive.namelist() else ''
charts = {}
workbook = text('xl/workbook.xml')
workbook_rels = rels_of('xl/workbook.xml')
for name, rid in re.findall(r'<sheet [^>]*name="([^"]+)"[^>]*r:id="([^"]+)"', workbook):
    sheet_path = target('xl', workbook_rels, rid)
    found = []
    sheet_rels = rels_of(sheet_path)
    for drawing_id in re.findall(r'<drawing r:id="([^"]+)"', text(sheet_path)):
        drawing = target(sheet_path.rsplit('/', 1)[0], sheet_rels, drawing_id)
        drawing_rels = rels_of(drawing)
        for chart_id in re.findall(r'<c:chart [^>]*r:id="([^"]+)"', text(drawing)):
            xml = text(target(drawing.rsplit('/', 1)[0], drawing_rels, chart_id))
            kind = re.search(r'<c:(\w+Chart)>', xml)
            direction = re.search(r'<c:barDir val="(\w+)"', xml)
            cat_axis = re.search(r'<c:catAx>.*?</c:catAx>', xml, re.S)
            series = [{"categories": re.search(r'<c:cat>.*?<c:f>([^<]*)</c:f>', s, re.S).group(1),
                       "values": re.search(r'<c:val>.*?<c:f>([^<]*)</c:f>', s, re.S).group(1)}
                      for s in re.findall(r'<c:ser>.*?</c:ser>', xml, re.S)]
            found.append({"type": kind.group(1) if kind else None,
                          "direction": direction.group(1) if direction else None,
                          "reversed": bool(cat_axis) and
                                      'orientation val="maxMin"' in cat_axis.group(0),
                          "series": series})
    charts[name] = found
print(json.dumps({"sheets": book.sheetnames, "active": book.active.title,
                  "cells": {sheet.title: cells(sheet) for sheet in book.worksheets},
                  "charts": charts}))
)py";

const char CsvScript[] = R"(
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
    process.start(Python, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {false, {}, QString::fromUtf8(process.readAllStandardError())};
    return {true, process.readAllStandardOutput(), {}};
}

ReadBack Read(const char* script, const char* module, const QString& path) {
    ReadBack back;
    if (!QFileInfo(Python).isExecutable() ||
        !Run({QStringLiteral("-c"), QStringLiteral("import ") + QLatin1String(module)}).ok) {
        back.readerMissing = true;
        back.problem = QStringLiteral("%1 with the module %2 is needed to read the file back "
                                      "(scripts/deps.sh installs it)")
                           .arg(Python, QLatin1String(module));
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
    return Read(XlsxScript, "openpyxl", path);
}

ReadBack ReadXlsxBook(const QString& path) {
    return Read(XlsxBookScript, "openpyxl", path);
}

ReadBack ReadCsv(const QString& path) {
    return Read(CsvScript, "csv", path);
}

} // namespace limu::test

#pragma once

#include <QJsonObject>
#include <QString>

namespace limu::test {

// Reads saved tables back with readers that are not ours: Debian's Python (/usr/bin/python3;
// the python3 on PATH may be a separate build without Debian's packages) with openpyxl for
// workbooks and the csv module for CSV files.
struct ReadBack {
    bool readerMissing = false; // the test should skip: no such Python or no openpyxl
    QString problem;            // why reading failed (reader missing, or the file is bad)
    QJsonObject result;
};

// {"sheets": [names], "active": name, "rows": [[null | {"v": text, "t": type}, ...], ...]}
// covering A1 to the last used cell of the active sheet.
ReadBack ReadXlsx(const QString& path);

// Every sheet and its charts, as a spreadsheet program finds them:
// {"sheets": [names], "active": name,
//  "cells": {name: [[null | {"v": text, "t": type}, ...], ...]},
//  "charts": {name: [{"type": tag, "direction": "bar" | "col" | null, "reversed": bool,
//                     "series": [{"categories": ref, "values": ref}]}]}}
// Numbers come as Python's repr of them. The chart's parts are read from the file's own XML,
// which openpyxl does not keep.
ReadBack ReadXlsxBook(const QString& path);

// {"bom": bool, "rows": [[text, ...], ...]} as a strict RFC 4180 reader sees the file.
ReadBack ReadCsv(const QString& path);

} // namespace limu::test

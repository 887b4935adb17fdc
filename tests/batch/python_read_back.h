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

// {"bom": bool, "rows": [[text, ...], ...]} as a strict RFC 4180 reader sees the file.
ReadBack ReadCsv(const QString& path);

} // namespace limu::test

#pragma once

#include <QSqlDatabase>
#include <QString>

namespace limu::test {

// The tests' own connection to a data server's SQLite report store at path, opened once and
// kept under the name "check"; not open when the store cannot be read.
QSqlDatabase CheckConnection(const QString& path);

// How many reports the store at path holds; -1 when it cannot be read.
qsizetype StoredReportCount(const QString& path);

// The rows of a test that every store keeps a report's value as the program sent it: columns
// "lmid" (the value as sent, percent-encoded) and "stored" (the text the store must hold).
void AddValuesStoredAsSentRows();

} // namespace limu::test

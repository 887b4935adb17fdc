#pragma once

#include <QSqlDatabase>
#include <QString>

namespace limu::test {

// The tests' own connection to a data server's SQLite report store at path, opened once and
// kept under the name "check"; not open when the store cannot be read.
QSqlDatabase CheckConnection(const QString& path);

// How many reports the store at path holds; -1 when it cannot be read.
qsizetype StoredReportCount(const QString& path);

} // namespace limu::test

#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace limu::test {

// A reading of the test clock on a fixed day.
inline QDateTime At(int hour, int minute, int second, int ms = 0) {
    return QDateTime(QDate(2026, 12, 22), QTime(hour, minute, second, ms));
}

} // namespace limu::test

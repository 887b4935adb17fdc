#pragma once

#include <QByteArray>
#include <QString>

namespace limu::test {

// A data folder as limu-dataserver serves it: rules, version file, the five tables (LeafTable
// part 1 as large as a real one, about 250 KB), the download and companion pages and one item
// page. False when a file cannot be written.
bool WriteSampleSite(const QString& dataDir);

// The rule response the sample rules give.
QByteArray SampleRuleResponse();

bool WriteFile(const QString& path, const QByteArray& bytes); // making its folders

} // namespace limu::test

#pragma once

#include "query/category_index.h"
#include "tools/tables/table_builder.h"

#include <QString>
#include <QStringList>

namespace limu::tools {

// Writes the five files into folder (created if missing), GBK-encoded, each through a temporary
// file renamed into place. The errors met: a text without GBK form, a failed write; none when
// all five were written.
[[nodiscard]] QStringList WriteTableFiles(const QString& folder, const TableTexts& texts);

// Writes the manifest of the five files as they stand in folder (tools/common/table_manifest.h),
// through a temporary file renamed into place; the errors met.
[[nodiscard]] QStringList WriteTableManifest(const QString& folder);

// The five files of folder, read back and decoded from GBK, and the errors met reading them.
struct TableFilesRead {
    TableTexts texts;
    QStringList errors;

    // The texts as the program receives them from the data server.
    CategoryTableTexts asReceived() const;
};
TableFilesRead ReadTableFiles(const QString& folder);

// Bytes of each file as written: prefix table, then the parts.
QList<qint64> TableFileSizes(const QString& folder);

QStringList TableFileNames(); // prefix table first

} // namespace limu::tools

#pragma once

#include "tools/tables/table_builder.h"

#include <QString>
#include <QStringList>

namespace limu::tools {

// Writes the five files into folder (created if missing), GBK-encoded, each through a temporary
// file renamed into place. False with errors when a text has no GBK form or a write fails.
bool WriteTableFiles(const QString& folder, const TableTexts& texts, QStringList* errors);

// Writes the manifest of the five files as they stand in folder (tools/common/table_manifest.h),
// through a temporary file renamed into place.
bool WriteTableManifest(const QString& folder, QStringList* errors);

// Reads the five files back from folder and decodes them from GBK.
bool ReadTableFiles(const QString& folder, TableTexts* texts, QStringList* errors);

// Bytes of each file as written: prefix table, then the parts.
QList<qint64> TableFileSizes(const QString& folder);

QStringList TableFileNames(); // prefix table first

} // namespace limu::tools

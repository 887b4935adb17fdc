#pragma once

#include "tools/tables/table_builder.h"

#include <QStringList>

namespace limu::tools {

// Resolves every expected record through the program's own lookup code (FindLeafRecord,
// LookupPrefix, DecodeTableText, CategoryPathText) and returns every difference found.
//
// A lookup searches a whole part for the first "篼<id>*". One pass over each text first proves
// that every record start in it opens a well-formed, ended record and that no id or key occurs
// twice; under that proof the first occurrence in the whole text is the record itself, so each
// lookup runs on that record alone and the check stays linear. With fullSearch every lookup
// searches the whole texts in the program's order as well, and must agree.
QStringList CheckTables(const TableTexts& texts, const QList<TableRecord>& expected,
                        bool fullSearch);

} // namespace limu::tools

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace limu {

// A results table as the exports see it: the first entry is sheet row 1, a blank row is an
// empty list, and rows may be shorter than the widest one (missing cells are empty).
using TableRows = QList<QStringList>;

// The widest row's cell count.
qsizetype TableColumnCount(const TableRows& rows);

// Comma-separated text for spreadsheet programs: every row padded to the table's width,
// records ended by CR LF, and a cell quoted (inner quotes doubled) when it holds a comma,
// a quote, CR or LF. A cell beginning with "=", "+", "-", "@", a tab or CR gets a leading
// apostrophe, so that it opens as text and not as a formula; the full-width signs "＝", "＋",
// "－" and "＠" begin no formula and are left alone. No byte-order mark; that belongs to the
// file.
QString CsvText(const TableRows& rows);

// Tab-separated text as spreadsheets put on the clipboard: rows ended by LF, a cell quoted
// (inner quotes doubled) when it holds a tab, a quote, CR or LF, so pasting keeps it whole.
// Formula-like cells get the apostrophe as in CsvText.
QString TabText(const TableRows& rows);

} // namespace limu

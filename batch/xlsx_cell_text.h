#pragma once

#include <QString>

namespace limu {

// The most a workbook cell holds, counted in UTF-16 code units. Excel's limit of 32,767
// characters counts as its UTF-16 strings do (a character beyond the Basic Multilingual Plane
// takes two); libxlsxwriter refuses a longer text but counts code points, so a text within the
// stricter count passes both.
inline constexpr qsizetype XlsxCellLimit = 32767;

// A cell's text as the workbook is given it.
struct XlsxCell {
    QString text;
    bool cut = false; // longer than XlsxCellLimit, so cut, with XlsxCutMark at its end
};

// What ends a cell that was cut, so that the reader sees the text is not whole.
QString XlsxCutMark();

// The text a workbook cell is written with, so that it reads back as cell: characters XML 1.0
// cannot hold are dropped (NUL and the other control characters but tab, line feed and
// carriage return, U+FFFE, U+FFFF and surrogates without their partner), and text of the form
// "_xHHHH_", which readers take for an escaped character, is escaped itself ("_x005F_xHHHH_").
// A text that comes out longer than XlsxCellLimit keeps as many whole characters as leave room
// for XlsxCutMark, which is put at its end; the limit holds for the escaped text as written.
XlsxCell XlsxCellText(const QString& cell);

} // namespace limu

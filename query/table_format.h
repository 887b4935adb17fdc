#pragma once

#include <QLatin1String>

// The format of the category tables, shared by the program that reads them and the tool that
// produces them. Changing any value here means producing the tables anew.
namespace limu::table_format {

// Encoded texts: a character is stored either as EscapeMark followed by itself, or shifted down
// by ShiftBase (first character) or ShiftBase plus the last decimal digit of the previous plain
// character. EscapeMark never occurs in plain texts.
inline constexpr char16_t EscapeMark = 0x0001;
inline constexpr int ShiftBase = 7;

// LeafTable: records RecordSeparator, category id, IdEnd, PrefixKeyStart, key, PrefixKeyEnd,
// encoded leaf text; every record is ended by the next RecordSeparator.
inline constexpr char16_t RecordSeparator = 0x7BFC; // 篼
inline constexpr char16_t IdEnd = u'*';

// PrefixTable: records PrefixKeyStart, key, PrefixKeyEnd, encoded prefix text; every record is
// ended by the next PrefixKeyStart, so a stored prefix text never holds one.
inline constexpr char16_t PrefixKeyStart = u'i';
inline constexpr char16_t PrefixKeyEnd = u'd';

// Plain texts mark the places between path levels with LevelMark; the path shows
// LevelSeparator there.
inline constexpr char16_t LevelMark = u'^';
inline constexpr QLatin1String LevelSeparator("==>", 3);

// A table text counts as a table only when it holds its validity marker, anywhere.
inline constexpr QLatin1String PrefixTableMarker("splm1", 5);
inline constexpr QLatin1String LeafTableMarker("splm2", 5);

// File names on the data server, relative to its "plsplm/" folder.
inline constexpr QLatin1String PrefixTableFile("tblm_f1.txt", 11);
inline constexpr int LeafTablePartCount = 4;
inline constexpr QLatin1String LeafTablePartFiles[LeafTablePartCount] = {
    QLatin1String("tblm_f2_1d.txt", 14), QLatin1String("tblm_f2_2d.txt", 14),
    QLatin1String("tblm_f2_3d.txt", 14), QLatin1String("tblm_f2_4d.txt", 14)};

} // namespace limu::table_format

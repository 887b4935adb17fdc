#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace limu {

// The most addresses one batch run takes from its file.
inline constexpr int MaxImportedAddresses = 200;

// How much of a list file is read: files beyond it are read up to the last line end within it.
inline constexpr qint64 MaxListFileBytes = 16 * 1024 * 1024;

// The item addresses of a list file, in file order and exactly as they stand there. The file
// is read as UTF-16 or UTF-8 when it begins with their byte-order mark, else as UTF-8 when its
// bytes are valid UTF-8 and as GBK otherwise. Fields end at commas, line ends and NUL
// characters (U+0000 after decoding, which the zero bytes of UTF-16 are not); blanks in front
// of a field are skipped; a field opened by a double quote runs to the next double quote,
// which keeps commas inside it. Fields that are no item address are dropped without being
// counted. Reading stops at the 200th address, which showMessage is told
// about at once. Only a regular file is read. When the list comes out empty (a special file,
// one that cannot be opened, or no address in it), emptyReason says why in words for the user.
struct ImportedList {
    QStringList addresses;
    QString emptyReason; // empty while there are addresses
};
ImportedList ImportAddressList(const QString& path,
                               const std::function<void(const QString& message)>& showMessage);

// The item addresses among the fields of text, read by the list file's rules, up to limit of
// them; nothing is shown.
QStringList ItemAddressesIn(const QString& text, qsizetype limit);

// A list that comes as text (pasted, say) imported as a list file's text is: at most 200
// addresses, and showMessage told as soon as the 200th is taken.
QStringList ImportAddressText(const QString& text,
                              const std::function<void(const QString& message)>& showMessage);

} // namespace limu

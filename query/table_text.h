#pragma once

#include <QString>
#include <QStringView>
#include <functional>

namespace limu {

// The plain text of an encoded table text. The arithmetic is that of signed 16-bit code units:
// a shift past U+FFFF wraps round to small units, a sum past U+7FFF makes the text malformed,
// and a malformed text decodes to the empty text.
QString DecodeTableText(QStringView encoded);
inline QString DecodeTableText(const QString& encoded) {
    return DecodeTableText(QStringView(encoded));
}

// Where a stored text stands in the tables: a prefix text ends at the next record start, so it
// must hold none; a leaf text may hold one.
enum class TableTextKind { Prefix, Leaf };

struct EncodedText {
    QString text;
    int escapes = 0; // characters stored in the escaped form
    bool ok = true;  // false: some character has no form that survives; text is then empty
};

// Encodes plain so that DecodeTableText gives it back exactly and the stored text cannot break
// the table structure of kind. Each character is stored shifted where it can be; it is escaped
// where the shifted unit would be the escape mark, a record separator, a prefix record start (in
// a prefix text), would make the decode overflow, or is refused by storable (the producer
// passes "has a form in the tables' character set"). An empty storable accepts every unit.
EncodedText EncodeTableText(const QString& plain, TableTextKind kind,
                            const std::function<bool(char16_t)>& storable = {});

} // namespace limu

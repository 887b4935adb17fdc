#include "query/table_text.h"

#include "query/table_format.h"

#include <cstdint>

namespace limu {

namespace {

using table_format::EscapeMark;
using table_format::ShiftBase;

int Signed(char16_t unit) {
    return static_cast<int16_t>(unit);
}

// The extra shift a character passes to the next one: the last decimal digit of its signed
// value's magnitude.
int ShiftDigit(char16_t plain) {
    const int value = Signed(plain);
    return (value < 0 ? -value : value) % 10;
}

constexpr int SignedMax = 0x7FFF;
constexpr int SignedMin = -0x8000;

} // namespace

QString DecodeTableText(QStringView encoded) {
    QString plain(encoded.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(plain.data());
    qsizetype written = 0;
    bool escaped = false;
    int shift = ShiftBase;
    for (const QChar c : encoded) {
        const char16_t unit = c.unicode();
        if (unit == EscapeMark) {
            escaped = true;
            continue;
        }
        char16_t next = unit;
        if (!escaped) {
            const int sum = Signed(unit) + shift;
            if (sum > SignedMax)
                return {};
            next = static_cast<char16_t>(static_cast<uint16_t>(sum));
        }
        escaped = false;
        out[written++] = next;
        shift = ShiftBase + ShiftDigit(next);
    }
    plain.truncate(written);
    return plain;
}

EncodedText EncodeTableText(const QString& plain, TableTextKind kind,
                            const std::function<bool(char16_t)>& storable) {
    const auto forbidden = [&](char16_t unit) {
        if (unit == EscapeMark || unit == table_format::RecordSeparator)
            return true;
        if (kind == TableTextKind::Prefix && unit == table_format::PrefixKeyStart)
            return true;
        return storable && !storable(unit);
    };
    // The escaped form stores the escape mark and then the character itself; an escape mark
    // standing for itself would only set the flag again, so it has no escaped form.
    const bool markStorable = !storable || storable(EscapeMark);

    EncodedText result;
    result.text.reserve(plain.size());
    int shift = ShiftBase;
    for (const QChar c : plain) {
        const char16_t unit = c.unicode();
        const int stored = Signed(unit) - shift;
        const auto storedUnit = static_cast<char16_t>(static_cast<uint16_t>(stored));
        // Below the signed minimum the stored unit would wrap to the top of the positive half
        // and the decode would overflow.
        if (stored >= SignedMin && !forbidden(storedUnit)) {
            result.text.append(QChar(storedUnit));
        } else if (markStorable && !forbidden(unit)) {
            result.text.append(QChar(EscapeMark));
            result.text.append(c);
            ++result.escapes;
        } else {
            return EncodedText{QString(), result.escapes, false};
        }
        shift = ShiftBase + ShiftDigit(unit);
    }
    return result;
}

} // namespace limu

#include "net/gbk_decoder.h"

#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace limu {

namespace {

// A table entry the converter does not give as one plain character; such bytes are left to it.
constexpr char16_t Unmapped = 0xFFFD;

QString ConverterDecode(QByteArrayView bytes) {
    QStringDecoder decoder("GBK");
    return decoder.decode(bytes);
}

// One converter for the whole table: opening one for each of the 33,000 entries would make
// the first GBK page wait several times as long.
QString ResetDecode(QStringDecoder& decoder, QByteArrayView bytes) {
    decoder.resetState();
    return decoder.decode(bytes);
}

char16_t PlainCharacter(const QString& text) {
    if (text.size() != 1 || text[0].isSurrogate())
        return Unmapped;
    return text[0].unicode();
}

// Every byte and every lead/trail pair as the converter itself reads them, so that the table
// cannot disagree with it on any sequence it maps.
struct GbkTable {
    bool usable = false;
    bool asciiPlain = false;      // bytes below 0x80 stand for themselves
    std::array<bool, 256> lead{}; // a byte the converter holds back, waiting for a second one
    std::array<char16_t, 256> single{};
    std::vector<char16_t> pairs = std::vector<char16_t>(256 * 256, Unmapped);

    GbkTable() {
        QStringDecoder decoder("GBK");
        if (!decoder.isValid())
            return;
        asciiPlain = true;
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString text = ResetDecode(decoder, QByteArrayView(&byte, 1));
            lead[size_t(b)] = text.isEmpty();
            single[size_t(b)] = lead[size_t(b)] ? Unmapped : PlainCharacter(text);
            if (b < 0x80 && (lead[size_t(b)] || single[size_t(b)] != char16_t(b)))
                asciiPlain = false;
        }
        for (int l = 0; l < 256; ++l) {
            if (!lead[size_t(l)])
                continue;
            for (int t = 0; t < 256; ++t) {
                const char pair[2] = {char(l), char(t)};
                pairs[size_t(l * 256 + t)] =
                    PlainCharacter(ResetDecode(decoder, QByteArrayView(pair, 2)));
            }
        }
        usable = true;
    }
};

const GbkTable& Table() {
    static const GbkTable table;
    return table;
}

} // namespace

QString DecodeGbk(QByteArrayView bytes) {
    const GbkTable& table = Table();
    if (!table.usable || bytes.isEmpty())
        return ConverterDecode(bytes);

    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    QString out(size, Qt::Uninitialized);
    char16_t* data = reinterpret_cast<char16_t*>(out.data());
    const char16_t* single = table.single.data();
    const char16_t* pairs = table.pairs.data();
    qsizetype written = 0;
    qsizetype at = 0;
    while (at < size) {
        if (table.asciiPlain && at + 8 <= size) {
            quint64 chunk;
            std::memcpy(&chunk, in + at, sizeof chunk);
            if ((chunk & 0x8080808080808080ULL) == 0) {
                for (int k = 0; k < 8; ++k)
                    data[written + k] = in[at + k];
                written += 8;
                at += 8;
                continue;
            }
        }
        const unsigned char byte = in[at];
        if (single[byte] != Unmapped) {
            data[written++] = single[byte];
            ++at;
            continue;
        }
        if (table.lead[byte] && at + 1 < size) {
            const char16_t pair = pairs[size_t(byte) << 8 | in[at + 1]];
            if (pair != Unmapped) {
                data[written++] = pair;
                at += 2;
                continue;
            }
        }
        // Anything else goes to the converter, from here to just after the next
        // byte that is not a lead byte: characters are at most two bytes long, so
        // the converter has finished a character there whatever it made of the
        // bytes before it.
        qsizetype end = at;
        while (end < size && table.lead[in[end]])
            ++end;
        end = end < size ? end + 1 : size;

        const QString stretch = ConverterDecode(bytes.sliced(at, end - at));
        if (written + stretch.size() > out.size()) {
            out.resize(written + stretch.size() + (size - end));
            data = reinterpret_cast<char16_t*>(out.data());
        }
        std::copy(stretch.utf16(), stretch.utf16() + stretch.size(), data + written);
        written += stretch.size();
        at = end;
    }
    out.resize(written);
    return out;
}

} // namespace limu

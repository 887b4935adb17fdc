#include "text/gbk.h"

#include <cstring>
#include <vector>

namespace limu {

namespace {

struct GbkRun {
    quint16 firstPair; // index among the two-byte characters in byte order
    quint16 pairs;
    char16_t firstUnit;
};

#include "text/gbk_table.inc"

constexpr int Leads = 0xFE - 0x81 + 1;
constexpr int TrailsBelow7F = 0x7E - 0x40 + 1; // 0x40..0x7E, then 0x80..0xFE
constexpr int Trails = TrailsBelow7F + (0xFE - 0x80 + 1);

constexpr int PairsInTable() {
    int pairs = int(sizeof GbkOtherPairs / sizeof GbkOtherPairs[0]);
    for (const GbkRun& run : GbkRuns)
        pairs += run.pairs;
    return pairs;
}
static_assert(PairsInTable() == Leads * Trails, "the table covers every two-byte character");

// The bytes of the pair at an index in byte order, as lead << 8 | trail.
quint16 PairBytes(int index) {
    const int trail = index % Trails;
    return quint16((0x81 + index / Trails) << 8 |
                   (trail < TrailsBelow7F ? 0x40 + trail : 0x80 + trail - TrailsBelow7F));
}

// The unit of every lead/trail pair, 0 where the trail byte cannot follow the lead byte.
std::vector<char16_t> UnfoldPairs() {
    std::vector<char16_t> units(0x10000, 0);
    const char16_t* other = GbkOtherPairs;
    int index = 0;
    for (const GbkRun& run : GbkRuns) {
        for (; index < run.firstPair; ++index)
            units[PairBytes(index)] = *other++;
        for (int k = 0; k < run.pairs; ++k, ++index)
            units[PairBytes(index)] = char16_t(run.firstUnit + k);
    }
    for (; index < Leads * Trails; ++index)
        units[PairBytes(index)] = *other++;
    return units;
}

const std::vector<char16_t>& PairUnits() {
    static const std::vector<char16_t> units = UnfoldPairs();
    return units;
}

// The GBK bytes of every unit above ASCII as one number (a single byte below 0x100), 0 for none.
std::vector<quint16> InvertTable() {
    std::vector<quint16> forms(0x10000, 0);
    forms[GbkByte80] = 0x80;
    forms[GbkByteFF] = 0xFF;
    const std::vector<char16_t>& units = PairUnits();
    for (int index = 0; index < Leads * Trails; ++index) {
        const quint16 bytes = PairBytes(index);
        forms[units[bytes]] = bytes;
    }
    return forms;
}

const std::vector<quint16>& Forms() {
    static const std::vector<quint16> forms = InvertTable();
    return forms;
}

} // namespace

GbkReading ReadGbk(QByteArrayView bytes) {
    const char16_t* pairs = PairUnits().data();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    // Never more characters than bytes.
    QString out(size, Qt::Uninitialized);
    char16_t* data = reinterpret_cast<char16_t*>(out.data());
    qsizetype written = 0;
    qsizetype at = 0;
    bool clean = true;
    while (at < size) {
        if (at + 8 <= size) {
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
        if (byte < 0x80) {
            data[written++] = byte;
            ++at;
        } else if (byte == 0x80 || byte == 0xFF) {
            data[written++] = byte == 0x80 ? GbkByte80 : GbkByteFF;
            ++at;
        } else if (at + 1 == size) {
            clean = false; // the rest of the character never came
            break;
        } else if (const char16_t unit = pairs[byte << 8 | in[at + 1]]; unit != 0) {
            data[written++] = unit;
            at += 2;
        } else {
            data[written++] = QChar::ReplacementCharacter;
            clean = false;
            ++at;
        }
    }
    out.resize(written);
    return {out, clean};
}

QString DecodeGbk(QByteArrayView bytes) {
    return ReadGbk(bytes).text;
}

bool HasGbkForm(char16_t unit) {
    return unit < 0x80 || Forms()[unit] != 0;
}

QByteArray EncodeGbk(QStringView text) {
    const std::vector<quint16>& forms = Forms();
    QByteArray out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        const quint16 form = unit < 0x80 ? unit : forms[unit];
        if (unit < 0x80 || (form != 0 && form < 0x100)) {
            out.append(char(form));
        } else if (form != 0) {
            out.append(char(form >> 8));
            out.append(char(form & 0xFF));
        } else {
            if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            out.append('?');
        }
    }
    return out;
}

qsizetype FirstWithoutGbkForm(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!HasGbkForm(text[i].unicode()))
            return i;
    }
    return -1;
}

} // namespace limu

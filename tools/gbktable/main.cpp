// limu-gbk-table: writes text/gbk_table.inc, the program's GBK table, from the GBK converter of
// this Qt build (ICU's windows-936-2000 table, code page 936 as Windows has it since 2000).
// Run through scripts/gbk-table.sh. It refuses to write anything when the converter does not
// have the shape the table assumes, so a different converter cannot slip in a partial table.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdio>
#include <vector>

namespace {

constexpr int MinimumRun = 4; // shorter stretches cost less written one by one

QString Decoded(QByteArrayView bytes) {
    QStringDecoder decoder("GBK");
    return decoder.decode(bytes);
}

bool IsLead(int byte) {
    return byte >= 0x81 && byte <= 0xFE;
}

bool IsTrail(int byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE);
}

bool Fail(const char* what, int value) {
    std::fprintf(stderr, "limu-gbk-table: the converter %s (0x%X); no table written\n", what,
                 value);
    return false;
}

// One plain BMP character, not the replacement character; 0 otherwise.
char16_t Plain(const QString& text) {
    if (text.size() != 1 || text[0].isSurrogate() || text[0] == QChar::ReplacementCharacter)
        return 0;
    return text[0].unicode();
}

struct Table {
    char16_t byte80 = 0;
    char16_t byteFF = 0;
    std::vector<char16_t> pairs; // every lead/trail pair, in byte order
};

bool ReadConverter(Table* table) {
    if (!QStringDecoder("GBK").isValid())
        return Fail("named GBK is missing in this Qt build", 0);
    for (int b = 0; b < 0x80; ++b) {
        if (Decoded(QByteArray(1, char(b))) != QString(QChar(char16_t(b))))
            return Fail("does not read an ASCII byte as itself", b);
    }
    for (int b = 0x80; b < 0x100; ++b) {
        const QString text = Decoded(QByteArray(1, char(b)));
        if (IsLead(b) != text.isEmpty())
            return Fail("has a different set of lead bytes", b);
        if (!IsLead(b) && Plain(text) == 0)
            return Fail("does not map a single byte", b);
    }
    table->byte80 = Plain(Decoded("\x80"));
    table->byteFF = Plain(Decoded("\xFF"));
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0; trail < 0x100; ++trail) {
            QByteArray bytes(1, char(lead));
            bytes += char(trail);
            const QString text = Decoded(bytes + ' ');
            if (IsTrail(trail)) {
                const char16_t unit = text.size() == 2 ? Plain(text.left(1)) : 0;
                if (unit == 0 || unit < 0x80)
                    return Fail("leaves a two-byte character unmapped", lead << 8 | trail);
                table->pairs.push_back(unit);
                continue;
            }
            // A byte that cannot follow: the lead byte alone is bad, the byte is read anew.
            const QString expected =
                QString(QChar::ReplacementCharacter) + Decoded(QByteArray(1, char(trail)) + ' ');
            if (text != expected)
                return Fail("reads a bad trail byte differently", lead << 8 | trail);
        }
    }
    // Every mapped character encodes back to its own bytes, and no other character encodes.
    std::vector<bool> mapped(0x10000, false);
    for (int b = 0; b < 0x80; ++b)
        mapped[size_t(b)] = true;
    mapped[table->byte80] = mapped[table->byteFF] = true;
    for (const char16_t unit : table->pairs) {
        if (mapped[unit])
            return Fail("maps two byte sequences to one character", unit);
        mapped[unit] = true;
    }
    for (int unit = 1; unit < 0x10000; ++unit) {
        if (QChar::isSurrogate(char32_t(unit)))
            continue;
        QStringEncoder encoder("GBK");
        const QChar c{char16_t(unit)};
        const QByteArray bytes = encoder.encode(QStringView(&c, 1));
        if (encoder.hasError() == mapped[size_t(unit)] ||
            (mapped[size_t(unit)] && Decoded(bytes) != QString(c)))
            return Fail("encodes a character other than as its decoder reads it", unit);
    }
    return true;
}

QByteArray Hex(char16_t unit) {
    return "0x" + QByteArray::number(unit, 16).toUpper().rightJustified(4, '0');
}

// Items separated by ", ", wrapped at 100 columns with four spaces of indent.
void AppendWrapped(QByteArray* out, const QList<QByteArray>& items) {
    QByteArray line = "   ";
    for (const QByteArray& item : items) {
        if (line.size() + 1 + item.size() + 1 > 100) {
            *out += line + '\n';
            line = "   ";
        }
        line += ' ' + item + ',';
    }
    if (line.size() > 3)
        *out += line + '\n';
}

QByteArray Source(const Table& table) {
    QList<QByteArray> runs;
    QList<QByteArray> others;
    const size_t count = table.pairs.size();
    for (size_t start = 0; start < count;) {
        size_t end = start + 1;
        while (end < count && table.pairs[end] == table.pairs[end - 1] + 1)
            ++end;
        if (end - start >= size_t(MinimumRun)) {
            runs.append('{' + QByteArray::number(qulonglong(start)) + ", " +
                        QByteArray::number(qulonglong(end - start)) + ", " +
                        Hex(table.pairs[start]) + '}');
        } else {
            for (size_t i = start; i < end; ++i)
                others.append(Hex(table.pairs[i]));
        }
        start = end;
    }
    QByteArray out;
    out +=
        "// Generated by scripts/gbk-table.sh from ICU's windows-936-2000 converter: do not edit.\n"
        "// clang-format off\n\n";
    out += "constexpr char16_t GbkByte80 = " + Hex(table.byte80) + ";\n";
    out += "constexpr char16_t GbkByteFF = " + Hex(table.byteFF) + ";\n\n";
    out += "// The " + QByteArray::number(qulonglong(count)) +
           " two-byte characters in byte order: stretches of consecutive code points as\n"
           "// {first pair, pairs, code point of the first}, the others one by one below.\n";
    out += "constexpr GbkRun GbkRuns[] = {\n";
    AppendWrapped(&out, runs);
    out += "};\n\n";
    out += "constexpr char16_t GbkOtherPairs[] = {\n";
    AppendWrapped(&out, others);
    out += "};\n";
    return out;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: limu-gbk-table <output file>\n");
        return 2;
    }
    Table table;
    if (!ReadConverter(&table))
        return 1;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(Source(table)) < 0 ||
        !file.flush()) {
        std::fprintf(stderr, "limu-gbk-table: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

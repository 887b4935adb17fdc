// gbk-digests: what the GBK table makes of every byte pair, every UTF-16 code unit and the
// given files, as SHA-256 digests, one line each. The Windows build's lines must equal the
// Linux build's, whose decoder and encoder the tests prove against Qt's own converter there
// (tests/windows/same_as_linux.sh compares them).
//   gbk-digests [file...]
#include "text/gbk.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

QByteArray Digest(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray Utf16Bytes(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

void Print(const QByteArray& what, const QByteArray& digest) {
    std::printf("%s %s\n", digest.constData(), what.constData());
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    // Each pair alone, before an ASCII byte and before a lead byte; each unit alone.
    QByteArray decoded;
    for (int pair = 0; pair < 0x10000; ++pair) {
        const QByteArray bytes{char(pair >> 8), char(pair & 0xFF)};
        for (const QByteArray& input : {bytes, bytes + 'A', bytes + '\xB0'}) {
            const limu::GbkReading reading = limu::ReadGbk(input);
            decoded += Utf16Bytes(reading.text) + (reading.whole ? '+' : '-');
        }
    }
    Print("every byte pair", Digest(decoded));
    QByteArray encoded;
    for (int unit = 0; unit < 0x10000; ++unit) {
        const QChar c{char16_t(unit)};
        encoded +=
            limu::EncodeGbk(QStringView(&c, 1)) + (limu::HasGbkForm(c.unicode()) ? '+' : '-');
    }
    Print("every code unit", Digest(encoded));

    int status = 0;
    for (const QString& path : QCoreApplication::arguments().mid(1)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "gbk-digests: %s: %s\n", qPrintable(path),
                         qPrintable(file.errorString()));
            status = 1;
            continue;
        }
        const QByteArray bytes = file.readAll();
        const QByteArray name = QFileInfo(path).fileName().toUtf8();
        const limu::GbkReading reading = limu::ReadGbk(bytes);
        Print(name + (reading.whole ? " read as GBK" : " read as GBK, with bad sequences"),
              Digest(Utf16Bytes(reading.text)));
        const QByteArray gbk = limu::EncodeGbk(QString::fromUtf8(bytes));
        Print(name + " read as UTF-8, written in GBK", Digest(gbk));
        Print(name + " read as UTF-8, written in GBK, read back",
              Digest(Utf16Bytes(limu::DecodeGbk(gbk))));
    }
    return status;
}

// ImportAddressList on any file: its decoding, its field reader and its 200-address limit.
#include "batch/import_address_list.h"
#include "fuzz/fuzz_text.h"
#include "query/item_address.h"

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static QTemporaryFile file;
    static const bool opened = file.open();
    if (!opened)
        abort();
    file.resize(0);
    file.seek(0);
    file.write(reinterpret_cast<const char*>(bytes), qint64(size));
    file.flush();

    int messages = 0;
    const QStringList addresses =
        limu::ImportAddressList(file.fileName(), [&messages](const QString&) {
            ++messages;
        }).addresses;
    LIMU_FUZZ_CHECK(addresses.size() <= limu::MaxImportedAddresses);
    LIMU_FUZZ_CHECK(messages == (addresses.size() == limu::MaxImportedAddresses ? 1 : 0));
    const QByteArray raw(reinterpret_cast<const char*>(bytes), qsizetype(size));
    const QString asUtf8 = QString::fromUtf8(raw);
    const QString asGbk = QStringDecoder("GBK").decode(raw);
    const auto marked = QStringConverter::encodingForData(raw);
    const QString asMarked = marked ? QStringDecoder(*marked).decode(raw) : QString();
    for (const QString& address : addresses) {
        LIMU_FUZZ_CHECK(limu::IsItemAddress(address));
        // Fields are taken as they stand in the file, never pieced together.
        LIMU_FUZZ_CHECK(asUtf8.contains(address) || asGbk.contains(address) ||
                        asMarked.contains(address));
    }
    return 0;
}

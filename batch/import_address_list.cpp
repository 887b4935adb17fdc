#include "batch/import_address_list.h"

#include "query/item_address.h"
#include "text/gbk.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>

namespace limu {

namespace {

// Lists saved on Linux are UTF-8; lists saved by Chinese Windows programs are GBK. A GBK text
// with Chinese in it is almost never valid UTF-8, so validity decides.
QString DecodeListFile(const QByteArray& bytes) {
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return DecodeGbk(bytes);
}

bool IsLineEnd(QChar c) {
    return c == u'\n' || c == u'\r';
}

// Splits text into comma-delimited fields, handing each to take, until take returns false.
template <typename Take> void ForEachField(const QString& text, Take take) {
    const qsizetype size = text.size();
    qsizetype at = 0;
    while (at < size) {
        while (at < size && text[at] == u' ')
            ++at;
        QString field;
        if (at < size && text[at] == u'"') {
            const qsizetype close = text.indexOf(u'"', at + 1);
            const qsizetype end = close < 0 ? size : close;
            field = text.mid(at + 1, end - at - 1);
            at = end < size ? end + 1 : size;
            // Whatever stands between the closing quote and the delimiter is not part of the
            // field.
            while (at < size && text[at] != u',' && !IsLineEnd(text[at]))
                ++at;
        } else {
            const qsizetype begin = at;
            while (at < size && text[at] != u',' && !IsLineEnd(text[at]))
                ++at;
            field = text.mid(begin, at - begin);
        }
        if (at < size) {
            // One delimiter: a comma, or one line end (CR LF counts as one).
            if (text[at] == u'\r' && at + 1 < size && text[at + 1] == u'\n')
                ++at;
            ++at;
        }
        if (!take(field))
            return;
    }
}

} // namespace

QStringList ImportAddressList(const QString& path,
                              const std::function<void(const QString& message)>& showMessage) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // 200 addresses fill a few kilobytes: a huge file picked by mistake must not fill memory.
    // The read is cut back to its last line end so the cut splits no line and no character.
    QByteArray bytes = file.read(std::min(file.size(), MaxListFileBytes + 1));
    file.close();
    if (bytes.size() > MaxListFileBytes) {
        bytes.truncate(MaxListFileBytes);
        bytes.truncate(bytes.lastIndexOf('\n') + 1);
    }
    const QString text = DecodeListFile(bytes);

    QStringList addresses;
    ForEachField(text, [&](const QString& field) {
        if (IsItemAddress(field))
            addresses.append(field);
        if (addresses.size() < MaxImportedAddresses)
            return true;
        if (showMessage)
            showMessage(QStringLiteral("最多导入商品网址200条，其余的不再导入"));
        return false;
    });
    return addresses;
}

} // namespace limu

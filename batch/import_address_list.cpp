#include "batch/import_address_list.h"

#include "query/item_address.h"
#include "text/gbk.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

namespace limu {

namespace {

// A NUL ends a field as a line end does: files padded or joined with NULs by other programs
// must not run their addresses together into one.
bool IsLineEnd(QChar c) {
    return c == u'\n' || c == u'\r' || c == u'\0';
}

// Where a text cut short at the size limit is cut back to: just after its last line end, so the
// cut splits no line and no character (no byte of a UTF-8 or GBK character is a line end).
qsizetype AfterLastLineEnd(QStringView text) {
    qsizetype at = text.size();
    while (at > 0 && !IsLineEnd(text[at - 1]))
        --at;
    return at;
}

qsizetype AfterLastLineEnd(QByteArrayView bytes) {
    qsizetype at = bytes.size();
    while (at > 0 && !IsLineEnd(QChar(static_cast<char16_t>(static_cast<uchar>(bytes[at - 1])))))
        --at;
    return at;
}

// Lists saved on Linux are UTF-8; lists saved by Chinese Windows programs are GBK, or UTF-16
// with a byte-order mark (Notepad's "Unicode"). A GBK text with Chinese in it is almost never
// valid UTF-8, so validity decides between those two.
QString DecodeListFile(QByteArray bytes, bool cutShort) {
    const auto marked = QStringConverter::encodingForData(bytes);
    if (marked && *marked != QStringConverter::Utf8) {
        // Zero and line-feed bytes stand inside UTF-16 characters: cut the text, not the bytes.
        QString text = QStringDecoder(*marked).decode(bytes);
        if (cutShort)
            text.truncate(AfterLastLineEnd(text));
        return text;
    }
    if (cutShort)
        bytes.truncate(AfterLastLineEnd(bytes));
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return DecodeGbk(bytes);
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

ImportedList ImportAddressList(const QString& path,
                               const std::function<void(const QString& message)>& showMessage) {
    // Opening a named pipe waits for a writer, and a device may never end: only a regular
    // file (a link to one included) is read.
    if (const QFileInfo info(path); info.exists() && !info.isFile())
        return {{}, QStringLiteral("“%1”不是普通文件，无法导入。").arg(path)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("无法打开文件“%1”。").arg(path)};
    // 200 addresses fill a few kilobytes: a huge file picked by mistake must not fill memory.
    QByteArray bytes = file.read(std::min(file.size(), MaxListFileBytes + 1));
    file.close();
    const bool cutShort = bytes.size() > MaxListFileBytes;
    if (cutShort)
        bytes.truncate(MaxListFileBytes);
    ImportedList list;
    list.addresses = ImportAddressText(DecodeListFile(bytes, cutShort), showMessage);
    if (list.addresses.isEmpty())
        list.emptyReason = cutShort ? QStringLiteral("文件太大，前 16 MB 中没有找到商品网址！")
                                    : QStringLiteral("文件中没有找到商品网址！");
    return list;
}

QStringList ItemAddressesIn(const QString& text, qsizetype limit) {
    QStringList addresses;
    if (limit <= 0)
        return addresses;
    ForEachField(text, [&](const QString& field) {
        if (IsItemAddress(field))
            addresses.append(field);
        return addresses.size() < limit;
    });
    return addresses;
}

QStringList ImportAddressText(const QString& text,
                              const std::function<void(const QString& message)>& showMessage) {
    const QStringList addresses = ItemAddressesIn(text, MaxImportedAddresses);
    if (addresses.size() == MaxImportedAddresses && showMessage)
        showMessage(QStringLiteral("最多导入商品网址200条，其余的不再导入"));
    return addresses;
}

} // namespace limu

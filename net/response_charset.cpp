#include "net/response_charset.h"

#include "text/gbk.h"

#include <QList>
#include <QStringDecoder>

namespace limu {

namespace {

constexpr qsizetype MetaScanBytes = 1024;

QByteArray Unquoted(QByteArray value) {
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value.trimmed();
}

// Decodes with the named charset; false when the name is unknown.
bool DecodeNamed(const QByteArray& body, const QByteArray& charset, QString& text) {
    std::optional<QString> decoded = DecodeCharset(body, charset);
    if (!decoded)
        return false;
    text = std::move(*decoded);
    return true;
}

bool IsGbkName(const QByteArray& charset) {
    for (const char* name : {"gbk", "gb2312", "gb18030", "cp936", "x-gbk"}) {
        if (charset.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> DecodeCharset(const QByteArray& bytes, const QByteArray& charset) {
    // Qt has other converters only where it is built with ICU, which Qt for Windows is not.
    if (IsGbkName(charset))
        return DecodeGbk(bytes);
    const std::optional<QStringConverter::Encoding> encoding =
        QStringConverter::encodingForName(charset.constData());
    if (!encoding || *encoding == QStringConverter::System)
        return std::nullopt;
    QStringDecoder decoder(*encoding);
    return QString(decoder.decode(bytes));
}

QByteArray DeclaredCharset(const QByteArray& contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const qsizetype equals = part.indexOf('=');
        if (equals > 0 && part.left(equals).trimmed().toLower() == "charset")
            return Unquoted(part.mid(equals + 1)).toLower();
    }
    return {};
}

QByteArray MetaCharset(const QByteArray& body) {
    // Tag and attribute names of HTML are case-insensitive; the scan reads a lower-cased copy.
    const QByteArray head = body.left(MetaScanBytes).toLower();
    qsizetype from = 0;
    for (;;) {
        const qsizetype tag = head.indexOf("<meta", from);
        if (tag < 0)
            return {};
        qsizetype end = head.indexOf('>', tag);
        if (end < 0)
            end = head.size();
        const QByteArray inside = head.mid(tag, end - tag);
        const qsizetype key = inside.indexOf("charset=");
        if (key >= 0) {
            qsizetype start = key + 8;
            while (start < inside.size() &&
                   (inside[start] == '"' || inside[start] == '\'' || inside[start] == ' '))
                ++start;
            qsizetype stop = start;
            while (stop < inside.size() && !QByteArray("\"'; /\t\r\n").contains(inside[stop]))
                ++stop;
            const QByteArray name = inside.mid(start, stop - start);
            if (!name.isEmpty())
                return name;
        }
        from = end;
    }
}

QString DecodeResponseText(const QByteArray& body, const QByteArray& contentType) {
    QString text;
    if (DecodeNamed(body, DeclaredCharset(contentType), text))
        return text;
    if (DecodeNamed(body, MetaCharset(body), text))
        return text;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    return DecodeGbk(body);
}

} // namespace limu

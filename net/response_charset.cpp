#include "net/response_charset.h"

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
    if (charset.isEmpty())
        return false;
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return false;
    text = decoder.decode(body);
    return true;
}

} // namespace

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
    DecodeNamed(body, "GBK", text);
    return text;
}

} // namespace limu

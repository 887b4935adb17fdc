#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace limu {

// bytes as text in the named charset, the same on every platform: the GBK family (GBK, GB2312,
// GB18030, CP936, x-gbk) through the program's GBK table, UTF-8, UTF-16, UTF-32 and Latin-1
// through Qt's own converters, in any case; nothing for any other name.
std::optional<QString> DecodeCharset(const QByteArray& bytes, const QByteArray& charset);

// The charset parameter of a Content-Type value, lower-cased and unquoted; empty when none.
QByteArray DeclaredCharset(const QByteArray& contentType);

// The charset a <meta> tag names within the first 1024 bytes of an HTML body; empty if none.
QByteArray MetaCharset(const QByteArray& body);

// A response body as text: in the charset the Content-Type declares; when it declares none
// this build knows, in the one a <meta> tag names; else UTF-8 when the bytes are valid
// UTF-8, else GBK, the marketplace's own encoding.
QString DecodeResponseText(const QByteArray& body, const QByteArray& contentType);

} // namespace limu

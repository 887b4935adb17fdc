#pragma once

#include <QByteArray>
#include <QString>

namespace limu {

// The charset parameter of a Content-Type value, lower-cased and unquoted; empty when none.
QByteArray DeclaredCharset(const QByteArray& contentType);

// The charset a <meta> tag names within the first 1024 bytes of an HTML body; empty if none.
QByteArray MetaCharset(const QByteArray& body);

// A response body as text: in the charset the Content-Type declares; when it declares none
// this build knows, in the one a <meta> tag names; else UTF-8 when the bytes are valid
// UTF-8, else GBK, the marketplace's own encoding.
QString DecodeResponseText(const QByteArray& body, const QByteArray& contentType);

} // namespace limu

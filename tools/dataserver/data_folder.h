#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace limu::tools {

// A file to send: its bytes and content type.
struct StaticFile {
    bool found = false;
    QByteArray body;
    QByteArray contentType;
};

// The path of an existing regular file inside root for a request path ("a/b.txt", already
// percent-decoded), or the empty text. Refused: segments that begin with "." (so "..", "."
// and every dotfile or dot-folder), backslashes, NUL, and anything whose real location
// (symbolic links resolved) lies outside root or in a dot-folder. Empty segments ("a//b") are
// skipped.
QString ResolveInside(const QString& root, const QString& requestPath);

// Reads a file for sending. HTML pages (.htm, .html, .asp) are kept in UTF-8 and sent in the
// charset they declare: a page that declares charset=gbk (in any case, quoted or not) is sent
// GBK-encoded, as the marketplace's desktop pages are; every other page is sent as UTF-8. Text
// files (.txt) are sent as they are, labelled GBK: the table files and the version file are written
// that way. Files of other kinds are not served.
StaticFile ReadStaticFile(const QString& filePath);

} // namespace limu::tools

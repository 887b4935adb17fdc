#include "tools/dataserver/data_folder.h"

#include "tools/common/gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cctype>

namespace limu::tools {

namespace {

// The head of a page, where a charset declaration stands.
constexpr qsizetype CharsetWindow = 2048;

// "charset=gbk", with or without quotes, in any case, ended by anything but a name character.
bool DeclaresGbk(const QByteArray& page) {
    const QByteArray head = page.left(CharsetWindow).toLower();
    for (qsizetype at = head.indexOf("charset="); at >= 0; at = head.indexOf("charset=", at + 1)) {
        qsizetype value = at + 8;
        if (value < head.size() && (head[value] == '"' || head[value] == '\''))
            ++value;
        if (!QByteArrayView(head).sliced(value).startsWith("gbk"))
            continue;
        const qsizetype after = value + 3;
        if (after == head.size() || !(std::isalnum(static_cast<unsigned char>(head[after])) ||
                                      head[after] == '-' || head[after] == '_'))
            return true;
    }
    return false;
}

// Dotfiles and dot-folders (".git", ".env", ".htpasswd") are the maker's, never the site's.
bool HasHiddenSegment(const QStringList& segments) {
    for (const QString& segment : segments) {
        if (segment.startsWith(QLatin1Char('.')))
            return true;
    }
    return false;
}

} // namespace

QString ResolveInside(const QString& root, const QString& requestPath) {
    if (requestPath.contains(QLatin1Char('\\')) || requestPath.contains(QChar(0)))
        return {};
    QStringList kept;
    const QStringList segments = requestPath.split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        if (segment.isEmpty())
            continue;
        kept.append(segment);
    }
    if (kept.isEmpty() || HasHiddenSegment(kept))
        return {};
    const QString rootPath = QFileInfo(root).canonicalFilePath();
    if (rootPath.isEmpty())
        return {};
    const QFileInfo target(rootPath + QLatin1Char('/') + kept.join(QLatin1Char('/')));
    const QString real = target.canonicalFilePath();
    if (real.isEmpty() || !target.isFile())
        return {};
    // The folder's own name is a prefix of its siblings' ("site", "site-old"): compare with the
    // separator after it.
    if (!real.startsWith(rootPath + QLatin1Char('/')))
        return {};
    if (HasHiddenSegment(real.mid(rootPath.size() + 1).split(QLatin1Char('/'))))
        return {};
    return real;
}

StaticFile ReadStaticFile(const QString& filePath) {
    StaticFile file;
    const QString suffix = QFileInfo(filePath).suffix();
    const bool page = suffix == QLatin1String("htm") || suffix == QLatin1String("html") ||
                      suffix == QLatin1String("asp");
    const bool text = suffix == QLatin1String("txt");
    if (!page && !text)
        return file;
    QFile source(filePath);
    if (!source.open(QIODevice::ReadOnly))
        return file;
    const QByteArray bytes = source.readAll();
    if (text) {
        file.found = true;
        file.body = bytes;
        file.contentType = "text/plain; charset=GBK";
        return file;
    }
    if (!DeclaresGbk(bytes)) {
        file.found = true;
        file.body = bytes;
        file.contentType = "text/html; charset=utf-8";
        return file;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return file;
    const std::optional<QByteArray> gbk = StorableGbk(decoded);
    if (!gbk)
        return file;
    file.body = *gbk;
    file.found = true;
    file.contentType = "text/html; charset=GBK";
    return file;
}

} // namespace limu::tools

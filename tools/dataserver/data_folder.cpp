#include "tools/dataserver/data_folder.h"

#include "tools/common/gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace limu::tools {

namespace {

// The head of a page, where a charset declaration stands.
constexpr qsizetype CharsetWindow = 2048;

bool DeclaresGbk(const QByteArray& page) {
    const QByteArray head = page.left(CharsetWindow);
    return head.contains("charset=gbk") || head.contains("charset=\"gbk\"") ||
           head.contains("charset=GBK") || head.contains("charset=\"GBK\"");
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
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return {};
        kept.append(segment);
    }
    if (kept.isEmpty())
        return {};
    const QString rootPath = QFileInfo(root).canonicalFilePath();
    if (rootPath.isEmpty())
        return {};
    const QFileInfo target(rootPath + QLatin1Char('/') + kept.join(QLatin1Char('/')));
    const QString real = target.canonicalFilePath();
    if (real.isEmpty() || !target.isFile())
        return {};
    if (!real.startsWith(rootPath + QLatin1Char('/')))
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
    bool ok = !decoder.hasError();
    if (ok)
        file.body = EncodeGbk(decoded, &ok);
    if (!ok)
        return file;
    file.found = true;
    file.contentType = "text/html; charset=GBK";
    return file;
}

} // namespace limu::tools

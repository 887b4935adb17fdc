#include "tools/common/utf8_file.h"

#include <QFile>
#include <QStringDecoder>

namespace limu::tools {

Utf8File ReadUtf8File(const QString& path) {
    Utf8File result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return result;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        result.error = QStringLiteral("%1: not valid UTF-8").arg(path);
    else
        result.text = std::move(text);
    return result;
}

} // namespace limu::tools

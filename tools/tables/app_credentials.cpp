#include "tools/tables/app_credentials.h"

#include <QFile>
#include <QFileInfo>

namespace limu::tools {

AppCredentials ReadAppCredentials(const QString& path) {
    AppCredentials credentials;
    const QFileInfo info(path);
    if (!info.isFile()) {
        credentials.error = QStringLiteral("%1: no such file").arg(path);
        return credentials;
    }
#ifndef Q_OS_WIN
    const QFile::Permissions others = QFile::ReadGroup | QFile::ReadOther;
    if (info.permissions() & others) {
        credentials.error =
            QStringLiteral("%1: others may read it; it holds the app secret (chmod 600 it)")
                .arg(path);
        return credentials;
    }
#endif
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        credentials.error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return credentials;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype equals = line.indexOf('=');
        const QByteArray name = equals < 0 ? line : line.left(equals).trimmed();
        const QByteArray value = equals < 0 ? QByteArray() : line.mid(equals + 1).trimmed();
        if (name == "app_key") {
            credentials.appKey = QString::fromUtf8(value);
        } else if (name == "app_secret") {
            credentials.secret = value;
        } else {
            // The line is not echoed: it may be a secret under a misspelt name.
            credentials.error = QStringLiteral("%1, line %2: expected app_key=… or app_secret=…")
                                    .arg(path)
                                    .arg(i + 1);
            return credentials;
        }
    }
    if (credentials.appKey.isEmpty() || credentials.secret.isEmpty())
        credentials.error = QStringLiteral("%1: needs both app_key and app_secret").arg(path);
    return credentials;
}

} // namespace limu::tools

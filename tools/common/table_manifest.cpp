#include "tools/common/table_manifest.h"

#include <QCryptographicHash>

namespace limu::tools {

QByteArray TableManifest(const QStringList& names, const QList<QByteArray>& bodies) {
    QByteArray manifest;
    for (qsizetype i = 0; i < names.size() && i < bodies.size(); ++i) {
        manifest += QCryptographicHash::hash(bodies[i], QCryptographicHash::Sha256).toHex() + "  " +
                    names[i].toUtf8() + '\n';
    }
    return manifest;
}

QString CheckTableManifest(const QByteArray& manifest, const QStringList& names,
                           const QList<QByteArray>& bodies) {
    const QByteArray expected = TableManifest(names, bodies);
    if (manifest == expected)
        return {};
    const QList<QByteArray> have = manifest.split('\n');
    const QList<QByteArray> want = expected.split('\n');
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (have.value(i) != want.value(i))
            return QStringLiteral("%1 does not match %2")
                .arg(names[i], QLatin1String(TableManifestName));
    }
    return QStringLiteral("%1 names other files").arg(QLatin1String(TableManifestName));
}

} // namespace limu::tools

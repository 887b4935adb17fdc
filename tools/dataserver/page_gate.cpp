#include "tools/dataserver/page_gate.h"

#include "tools/dataserver/data_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QList>

namespace limu::tools {

namespace {

struct Gate {
    QLatin1String standInSuffix; // replaces ".htm"
    QByteArray passCookie;       // name=value, exactly
};

const Gate Gates[] = {
    {QLatin1String(".wall.htm"), "limu_demo_login=1"},
    {QLatin1String(".check.htm"), "limu_demo_check=1"},
};

bool Carries(const QByteArray& cookieHeader, const QByteArray& cookie) {
    const QList<QByteArray> cookies = cookieHeader.split(';');
    for (const QByteArray& each : cookies) {
        // The whole pair must match: "a=1; limu_demo_login=1" passes once trimmed,
        // limu_demo_login=10 does not.
        if (each.trimmed() == cookie)
            return true;
    }
    return false;
}

} // namespace

QString GatedPageFile(const QString& root, const QString& file, const QByteArray& cookieHeader) {
    const QLatin1String page(".htm");
    if (!file.endsWith(page))
        return file;
    const QString rootPath = QFileInfo(root).canonicalFilePath();
    // For a page a/X.htm under the root this is "a/X", to which each gate adds its suffix.
    const QString stem = QDir(rootPath).relativeFilePath(file.chopped(page.size()));
    for (const Gate& gate : Gates) {
        if (Carries(cookieHeader, gate.passCookie))
            continue;
        const QString standIn = ResolveInside(rootPath, stem + gate.standInSuffix);
        if (!standIn.isEmpty())
            return standIn;
    }
    return file;
}

} // namespace limu::tools

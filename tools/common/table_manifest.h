#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace limu::tools {

// Beside the five table files, written by build once they are verified: the SHA-256 of each,
// in sha256sum's form ("<hex>  tblm_f1.txt"), so that `sha256sum -c` checks a set too. The data
// server takes a folder's files as a set only while they match it, so a set half written over
// an old one is never served.
inline constexpr const char* TableManifestName = "tblm_set.sha256";

QByteArray TableManifest(const QStringList& names, const QList<QByteArray>& bodies);

// Empty when manifest names exactly these files with these bodies; else what differs.
QString CheckTableManifest(const QByteArray& manifest, const QStringList& names,
                           const QList<QByteArray>& bodies);

} // namespace limu::tools

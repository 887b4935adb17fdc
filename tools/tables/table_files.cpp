#include "tools/tables/table_files.h"

#include "query/table_format.h"
#include "text/gbk.h"
#include "tools/common/gbk.h"
#include "tools/common/table_manifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace limu::tools {

namespace tf = limu::table_format;

bool WriteTableManifest(const QString& folder, QStringList* errors) {
    const QStringList names = TableFileNames();
    QList<QByteArray> bodies;
    for (const QString& name : names) {
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            errors->append(QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
            return false;
        }
        bodies.append(file.readAll());
    }
    QSaveFile manifest(QDir(folder).filePath(QLatin1String(TableManifestName)));
    const QByteArray text = TableManifest(names, bodies);
    if (!manifest.open(QIODevice::WriteOnly) || manifest.write(text) != text.size() ||
        !manifest.commit()) {
        errors->append(QStringLiteral("%1: %2").arg(manifest.fileName(), manifest.errorString()));
        return false;
    }
    return true;
}

QStringList TableFileNames() {
    QStringList names{QString(tf::PrefixTableFile)};
    for (const QLatin1String& part : tf::LeafTablePartFiles)
        names.append(QString(part));
    return names;
}

namespace {

QList<const QString*> TextsInFileOrder(const TableTexts& texts) {
    QList<const QString*> list{&texts.prefixTable};
    for (const QString& part : texts.parts)
        list.append(&part);
    return list;
}

} // namespace

bool WriteTableFiles(const QString& folder, const TableTexts& texts, QStringList* errors) {
    if (!QDir().mkpath(folder)) {
        errors->append(QStringLiteral("cannot create %1").arg(folder));
        return false;
    }
    const QStringList names = TableFileNames();
    const QList<const QString*> list = TextsInFileOrder(texts);
    bool allWritten = true;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString path = QDir(folder).filePath(names[i]);
        const std::optional<QByteArray> bytes = StorableGbk(*list[i]);
        if (!bytes) {
            errors->append(
                QStringLiteral("%1: the text has a character without GBK form").arg(path));
            allWritten = false;
            continue;
        }
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() ||
            !file.commit()) {
            errors->append(QStringLiteral("%1: %2").arg(path, file.errorString()));
            allWritten = false;
        }
    }
    return allWritten;
}

bool ReadTableFiles(const QString& folder, TableTexts* texts, QStringList* errors) {
    const QStringList names = TableFileNames();
    QList<QString*> targets{&texts->prefixTable};
    for (QString& part : texts->parts)
        targets.append(&part);
    bool allRead = true;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString path = QDir(folder).filePath(names[i]);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            errors->append(QStringLiteral("%1: %2").arg(path, file.errorString()));
            allRead = false;
            continue;
        }
        const GbkReading reading = ReadGbk(file.readAll());
        *targets[i] = reading.text;
        if (!reading.whole) {
            errors->append(QStringLiteral("%1: not valid GBK").arg(path));
            allRead = false;
        }
    }
    return allRead;
}

QList<qint64> TableFileSizes(const QString& folder) {
    QList<qint64> sizes;
    for (const QString& name : TableFileNames())
        sizes.append(QFileInfo(QDir(folder).filePath(name)).size());
    return sizes;
}

} // namespace limu::tools

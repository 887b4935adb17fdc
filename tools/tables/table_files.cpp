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

QStringList WriteTableManifest(const QString& folder) {
    const QStringList names = TableFileNames();
    QList<QByteArray> bodies;
    for (const QString& name : names) {
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("%1: %2").arg(file.fileName(), file.errorString())};
        bodies.append(file.readAll());
    }
    QSaveFile manifest(QDir(folder).filePath(QLatin1String(TableManifestName)));
    const QByteArray text = TableManifest(names, bodies);
    if (!manifest.open(QIODevice::WriteOnly) || manifest.write(text) != text.size() ||
        !manifest.commit())
        return {QStringLiteral("%1: %2").arg(manifest.fileName(), manifest.errorString())};
    return {};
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

QStringList WriteTableFiles(const QString& folder, const TableTexts& texts) {
    if (!QDir().mkpath(folder))
        return {QStringLiteral("cannot create %1").arg(folder)};
    const QStringList names = TableFileNames();
    const QList<const QString*> list = TextsInFileOrder(texts);
    QStringList errors;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString path = QDir(folder).filePath(names[i]);
        const std::optional<QByteArray> bytes = StorableGbk(*list[i]);
        if (!bytes) {
            errors.append(
                QStringLiteral("%1: the text has a character without GBK form").arg(path));
            continue;
        }
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() ||
            !file.commit())
            errors.append(QStringLiteral("%1: %2").arg(path, file.errorString()));
    }
    return errors;
}

TableFilesRead ReadTableFiles(const QString& folder) {
    const QStringList names = TableFileNames();
    TableFilesRead read;
    QList<QString*> targets{&read.texts.prefixTable};
    for (QString& part : read.texts.parts)
        targets.append(&part);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString path = QDir(folder).filePath(names[i]);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            read.errors.append(QStringLiteral("%1: %2").arg(path, file.errorString()));
            continue;
        }
        const GbkReading reading = ReadGbk(file.readAll());
        *targets[i] = reading.text;
        if (!reading.whole)
            read.errors.append(QStringLiteral("%1: not valid GBK").arg(path));
    }
    return read;
}

CategoryTableTexts TableFilesRead::asReceived() const {
    CategoryTableTexts tables;
    tables.prefixTable = texts.prefixTable;
    for (size_t part = 0; part < tables.leafParts.size(); ++part)
        tables.leafParts[part] = texts.parts[part];
    return tables;
}

QList<qint64> TableFileSizes(const QString& folder) {
    QList<qint64> sizes;
    for (const QString& name : TableFileNames())
        sizes.append(QFileInfo(QDir(folder).filePath(name)).size());
    return sizes;
}

} // namespace limu::tools

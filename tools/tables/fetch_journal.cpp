#include "tools/tables/fetch_journal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace limu::tools {

namespace {

QByteArray EntryLine(const JournalEntry& entry) {
    QJsonArray children;
    for (const Category& child : entry.children) {
        children.append(
            QJsonArray{child.id, child.parentId, child.name, child.isParent ? 1 : 0,
                       child.deleted ? QStringLiteral("deleted") : QStringLiteral("normal")});
    }
    const QJsonObject line{{QStringLiteral("parent"), entry.parentId},
                           {QStringLiteral("children"), children}};
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

bool ParseEntry(const QByteArray& line, JournalEntry* entry) {
    const QJsonDocument document = QJsonDocument::fromJson(line);
    const QJsonObject object = document.object();
    if (!object.value(QLatin1String("parent")).isString() ||
        !object.value(QLatin1String("children")).isArray()) {
        return false;
    }
    entry->parentId = object.value(QLatin1String("parent")).toString();
    for (const QJsonValue& value : object.value(QLatin1String("children")).toArray()) {
        const QJsonArray fields = value.toArray();
        if (fields.size() != 5)
            return false;
        Category child;
        child.id = fields[0].toString();
        child.parentId = fields[1].toString();
        child.name = fields[2].toString();
        child.isParent = fields[3].toInt() == 1;
        child.deleted = fields[4].toString() == QLatin1String("deleted");
        if (child.id.isEmpty() || child.parentId.isEmpty())
            return false;
        entry->children.append(child);
    }
    return true;
}

// Bytes up to the end of the last complete line.
qsizetype CompleteLength(const QByteArray& data) {
    return data.lastIndexOf('\n') + 1;
}

} // namespace

JournalContents ReadJournal(const QString& path) {
    JournalContents contents;
    QFile file(path);
    if (!file.exists())
        return contents;
    if (!file.open(QIODevice::ReadOnly)) {
        contents.error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return contents;
    }
    const QByteArray data = file.readAll();
    const QList<QByteArray> lines = data.left(CompleteLength(data)).split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        JournalEntry entry;
        if (!ParseEntry(lines[i], &entry)) {
            contents.error = QStringLiteral("%1, line %2: not a checkpoint entry; remove the file "
                                            "to walk the tree afresh")
                                 .arg(path)
                                 .arg(i + 1);
            return contents;
        }
        contents.entries.append(entry);
    }
    return contents;
}

Status FetchJournal::open(const QString& path) {
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadWrite))
        return {QStringLiteral("%1: %2").arg(path, file_.errorString())};
    const qsizetype complete = CompleteLength(file_.readAll());
    if (complete != file_.size() && !file_.resize(complete))
        return {QStringLiteral("%1: %2").arg(path, file_.errorString())};
    file_.seek(complete);
    return {};
}

Status FetchJournal::append(const JournalEntry& entry) {
    const QByteArray line = EntryLine(entry);
    // One write of the whole line, handed to the system at once: a killed process leaves the
    // line either whole or cut short, never interleaved.
    if (file_.write(line) != line.size() || !file_.flush())
        return {QStringLiteral("%1: %2").arg(file_.fileName(), file_.errorString())};
    return {};
}

void FetchJournal::close() {
    file_.close();
}

} // namespace limu::tools

#include "tests/support/fresh_home.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace limu::test {

namespace {

const QStringList Variables = {QStringLiteral("HOME"),           QStringLiteral("XDG_CONFIG_HOME"),
                               QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("XDG_DATA_HOME"),
                               QStringLiteral("XDG_STATE_HOME"), QStringLiteral("XDG_RUNTIME_DIR")};

} // namespace

FreshHome::FreshHome() {
    valid_ = root_.isValid();
    for (const QString& variable : Variables) {
        const QString folder = root_.filePath(variable);
        valid_ = valid_ && QDir().mkpath(folder) &&
                 QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
    }
}

void FreshHome::applyTo(QProcessEnvironment& environment) const {
    for (const QString& variable : Variables)
        environment.insert(variable, root_.filePath(variable));
}

QStringList FreshHome::written() const {
    QStringList entries;
    const QDir root(root_.path());
    QDirIterator it(root_.path(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString entry = root.relativeFilePath(info.filePath());
        if (Variables.contains(entry))
            continue; // the folders themselves
        entries.append(
            entry + (info.isDir() ? QStringLiteral("/") : QStringLiteral(" %1").arg(info.size())));
    }
    entries.sort();
    return entries;
}

} // namespace limu::test

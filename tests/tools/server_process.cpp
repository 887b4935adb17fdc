#include "tests/tools/server_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <unistd.h>

namespace limu::test {

ServerProcess::~ServerProcess() {
    stop();
}

bool ServerProcess::start(const QString& program, const QStringList& arguments,
                          const std::function<void()>& childSetup, quint16 port) {
    if (childSetup)
        process_.setChildProcessModifier(childSetup);
    process_.start(program,
                   arguments + QStringList{QStringLiteral("--port"), QString::number(port)});
    if (!process_.waitForStarted(10000))
        return false;
    const QRegularExpression serving(QStringLiteral("serving .* on http://[^ ]*:(\\d+)/"));
    QByteArray printed;
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
        process_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        printed += process_.readAllStandardOutput();
        const QRegularExpressionMatch match = serving.match(QString::fromUtf8(printed));
        if (match.hasMatch()) {
            port_ = quint16(match.captured(1).toUInt());
            return port_ != 0;
        }
    }
    errors_ += process_.readAllStandardError();
    qWarning("limu-dataserver did not start: %s %s", printed.constData(), errors_.constData());
    return false;
}

void ServerProcess::stop() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QByteArray ServerProcess::statusField(const QByteArray& name) const {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed();
    }
    return {};
}

qint64 ServerProcess::residentKb() const {
    return statusField("VmRSS").split(' ').value(0).toLongLong();
}

qint64 ServerProcess::peakResidentKb() const {
    return statusField("VmHWM").split(' ').value(0).toLongLong();
}

double ServerProcess::cpuSeconds() const {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid()));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command name, which is in parentheses and may hold blanks.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(sysconf(_SC_CLK_TCK));
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}

QByteArray ServerProcess::errorOutput() {
    errors_ += process_.readAllStandardError();
    return errors_;
}

} // namespace limu::test

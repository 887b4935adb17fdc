#include "tests/tools/postgresql_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace limu::test {

namespace {

// Debian keeps the server programs out of PATH, under /usr/lib/postgresql/<version>/bin.
QString Program(const QString& name) {
    const QString inPath = QStandardPaths::findExecutable(name);
    if (!inPath.isEmpty())
        return inPath;
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    const QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (qsizetype i = found.size() - 1; i >= 0; --i) {
        const QString candidate = versions.filePath(found[i] + QStringLiteral("/bin/") + name);
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return {};
}

const passwd* Unprivileged() {
    return geteuid() == 0 ? getpwnam("nobody") : nullptr;
}

quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

PostgresqlServer::~PostgresqlServer() {
    stop();
}

QString PostgresqlServer::missing() {
    if (Program(QStringLiteral("initdb")).isEmpty() || Program(QStringLiteral("pg_ctl")).isEmpty())
        return QStringLiteral("PostgreSQL (initdb, pg_ctl) is not installed; scripts/deps.sh "
                              "installs it");
    if (geteuid() == 0 && !getpwnam("nobody"))
        return QStringLiteral("running as root without a user \"nobody\" to run PostgreSQL as");
    return {};
}

PostgresqlServer::Run PostgresqlServer::run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(dir_->path());
    if (const passwd* user = Unprivileged()) {
        const uid_t uid = user->pw_uid;
        const gid_t gid = user->pw_gid;
        process.setChildProcessModifier([uid, gid] {
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                _exit(126);
        });
    }
    process.start(Program(program), arguments);
    const bool finished = process.waitForFinished(60000);
    return {finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            QString::fromLocal8Bit(process.readAll())};
}

bool PostgresqlServer::start(bool durable) {
    durable_ = durable;
    dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid())
        return false;
    if (const passwd* user = Unprivileged()) {
        if (chown(QFile::encodeName(dir_->path()).constData(), user->pw_uid, user->pw_gid) != 0)
            return false;
    }
    const QStringList initdb = {
        QStringLiteral("-D"),          dir_->filePath(QStringLiteral("data")),
        QStringLiteral("-U"),          QStringLiteral("limu"),
        QStringLiteral("-A"),          QStringLiteral("trust"),
        QStringLiteral("-E"),          QStringLiteral("UTF8"),
        QStringLiteral("--no-locale"), QStringLiteral("--no-sync")};
    if (const Run made = run(QStringLiteral("initdb"), initdb); !made.ok) {
        qWarning("initdb failed: %s", qPrintable(made.output));
        return false;
    }
    // A port found free may be taken before the server binds it: try another then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = FreePort();
        if (startCluster())
            return true;
    }
    qWarning("PostgreSQL did not start: %s", qPrintable(log()));
    return false;
}

bool PostgresqlServer::startCluster() {
    QString options =
        QStringLiteral("-p %1 -c listen_addresses=127.0.0.1 -k %2").arg(port_).arg(dir_->path());
    if (!durable_)
        options += QStringLiteral(" -c fsync=off -c synchronous_commit=off");
    running_ =
        run(QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), dir_->filePath(QStringLiteral("data")), QStringLiteral("-l"),
             dir_->filePath(QStringLiteral("log")), QStringLiteral("-w"), QStringLiteral("-t"),
             QStringLiteral("30"), QStringLiteral("-o"), options, QStringLiteral("start")})
            .ok;
    return running_;
}

bool PostgresqlServer::stop() {
    if (!running_)
        return true;
    running_ =
        !run(QStringLiteral("pg_ctl"),
             {QStringLiteral("-D"), dir_->filePath(QStringLiteral("data")), QStringLiteral("-m"),
              QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")})
             .ok;
    return !running_;
}

bool PostgresqlServer::startAgain() {
    return startCluster();
}

QString PostgresqlServer::url() const {
    return QStringLiteral("postgresql://limu@127.0.0.1:%1/postgres").arg(port_);
}

QString PostgresqlServer::log() const {
    QFile file(dir_ ? dir_->filePath(QStringLiteral("log")) : QString());
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

} // namespace limu::test

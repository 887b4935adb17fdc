#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace limu::test {

// A PostgreSQL server of a test's own: a cluster made by initdb in a temporary folder and
// started by pg_ctl on a free loopback port, as an unprivileged user ("nobody") when the test
// runs as root, since PostgreSQL refuses root; stopped and removed with the object.
class PostgresqlServer {
public:
    PostgresqlServer() = default;
    ~PostgresqlServer();
    PostgresqlServer(const PostgresqlServer&) = delete;
    PostgresqlServer& operator=(const PostgresqlServer&) = delete;

    // Why no server can be started here (the programs are missing), or the empty text.
    static QString missing();

    // Makes the cluster and starts it. Durable keeps every commit's flush to disk, as a
    // maker's server does; tests leave it off for speed.
    bool start(bool durable = false);
    bool stop();
    bool startAgain(); // on the same port, after stop()

    QString url() const; // postgresql://limu@127.0.0.1:PORT/postgres
    QString log() const; // the server's log so far

private:
    struct Run {
        bool ok = false; // it ran to its end with status 0
        QString output;  // what it printed, both streams
    };
    Run run(const QString& program, const QStringList& arguments);
    bool startCluster();

    std::unique_ptr<QTemporaryDir> dir_;
    quint16 port_ = 0;
    bool durable_ = false;
    bool running_ = false;
};

} // namespace limu::test

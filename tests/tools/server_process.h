#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

namespace limu::test {

// limu-dataserver run as its own process on a free loopback port, as a maker runs it, so that
// a test can read its memory and processor time while hostile clients work on it.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the program with these arguments and "--port <port>" (0: any free one), and
    // waits until it names the port it serves. childSetup runs in the child before the program
    // (resource limits).
    bool start(const QString& program, const QStringList& arguments,
               const std::function<void()>& childSetup = {}, quint16 port = 0);
    void stop();

    quint16 port() const { return port_; }
    qint64 pid() const { return process_.processId(); }
    bool running() const { return process_.state() == QProcess::Running; }

    qint64 residentKb() const;     // now
    qint64 peakResidentKb() const; // highest since the start
    double cpuSeconds() const;     // user and system time so far

    QByteArray errorOutput(); // what the program wrote to stderr so far

private:
    QByteArray statusField(const QByteArray& name) const;

    QProcess process_;
    quint16 port_ = 0;
    QByteArray errors_;
};

} // namespace limu::test

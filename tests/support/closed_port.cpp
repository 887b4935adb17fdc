#include "tests/support/closed_port.h"

#include <QTcpServer>

namespace limu::test {

quint16 ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace limu::test

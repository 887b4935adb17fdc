#include "tests/tools/raw_get.h"

#include "text/gbk.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTcpSocket>

namespace limu::test {

RawAnswer RawGet(quint16 port, const QByteArray& target) {
    RawAnswer answer;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return answer;
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray received;
    QSignalSpy readable(&socket, &QTcpSocket::readyRead);
    const QDeadlineTimer deadline(5000);
    qsizetype bodyStart = -1;
    qsizetype length = -1;
    while (!deadline.hasExpired()) {
        received += socket.readAll();
        if (bodyStart < 0) {
            const qsizetype end = received.indexOf("\r\n\r\n");
            if (end >= 0) {
                bodyStart = end + 4;
                const QList<QByteArray> lines = received.left(end).split('\n');
                answer.status = lines.value(0).split(' ').value(1).toInt();
                for (const QByteArray& line : lines) {
                    const qsizetype colon = line.indexOf(':');
                    const QByteArray key = line.left(colon).trimmed().toLower();
                    const QByteArray value = line.mid(colon + 1).trimmed();
                    if (key == "content-length")
                        length = value.toLongLong();
                    else if (key == "content-type")
                        answer.contentType = value;
                }
            }
        }
        if (bodyStart >= 0 && length >= 0 && received.size() - bodyStart >= length)
            break;
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            break;
        readable.wait(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    if (bodyStart >= 0)
        answer.body = received.mid(bodyStart, length >= 0 ? length : -1);
    return answer;
}

QString FromGbk(const QByteArray& bytes) {
    return DecodeGbk(bytes);
}

} // namespace limu::test

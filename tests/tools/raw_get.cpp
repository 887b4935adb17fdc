#include "tests/tools/raw_get.h"

#include "text/gbk.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <zlib.h>

namespace limu::test {

RawAnswer RawGet(quint16 port, const QByteArray& target, const QByteArray& extraHeaders) {
    RawAnswer answer;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return answer;
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                 extraHeaders + "\r\n");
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
                answer.headers = received.left(bodyStart);
                answer.status = received.split(' ').value(1).toInt();
                answer.contentType = HeaderValue(answer.headers, "Content-Type");
                const QByteArray lengthText = HeaderValue(answer.headers, "Content-Length");
                if (!lengthText.isNull())
                    length = lengthText.toLongLong();
                else if (answer.status == 304)
                    length = 0;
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

QByteArray HeaderValue(const QByteArray& head, const QByteArray& name) {
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0 && lines[i].left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return lines[i].mid(colon + 1).trimmed();
    }
    return {};
}

int RawExchange::status() const {
    if (!received.startsWith("HTTP/"))
        return 0;
    return received.split(' ').value(1).toInt();
}

RawExchange Exchange(quint16 port, const QByteArray& request, int waitMs,
                     const QHostAddress& from) {
    RawExchange exchange;
    QTcpSocket socket;
    if (!from.isNull() && !socket.bind(from))
        return exchange;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return exchange;
    socket.write(request);
    QSignalSpy readable(&socket, &QTcpSocket::readyRead);
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    const QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired()) {
        exchange.received += socket.readAll();
        if (socket.state() != QAbstractSocket::ConnectedState) {
            exchange.received += socket.readAll();
            exchange.closedByServer = true;
            break;
        }
        readable.wait(int(qMax<qint64>(1, qMin<qint64>(50, deadline.remainingTime()))));
    }
    return exchange;
}

QString FromGbk(const QByteArray& bytes) {
    return DecodeGbk(bytes);
}

QByteArray Gunzip(const QByteArray& gzipped) {
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return {};
    QByteArray out(""); // empty but not null: a stream of no bytes is a gzip stream all the same
    char buffer[16384];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzipped.data()));
    stream.avail_in = uInt(gzipped.size());
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END && stream.avail_in == 0 ? out : QByteArray();
}

} // namespace limu::test

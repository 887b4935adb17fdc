#include "login/browser_protocol.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace limu {

namespace {

constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_4;
constexpr int LengthBytes = 4;

bool KnownKind(quint8 kind) {
    return (kind >= quint8(BrowserMessageKind::Follow) &&
            kind <= quint8(BrowserMessageKind::CloseLogin)) ||
           (kind >= quint8(BrowserMessageKind::Followed) &&
            kind <= quint8(BrowserMessageKind::CookieRemoved));
}

bool Decode(const QByteArray& body, BrowserMessage& message) {
    QDataStream in(body);
    in.setVersion(StreamVersion);
    quint8 kind = 0;
    in >> kind >> message.request >> message.text >> message.number >> message.bytes;
    message.kind = BrowserMessageKind(kind);
    return in.status() == QDataStream::Ok && in.atEnd() && KnownKind(kind);
}

} // namespace

QByteArray EncodeBrowserMessage(const BrowserMessage& message) {
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(StreamVersion);
    out << quint8(message.kind) << message.request << message.text << message.number
        << message.bytes;
    QByteArray record(LengthBytes, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), record.data());
    return record + body;
}

BrowserRecords TakeBrowserMessages(QByteArray& buffer) {
    BrowserRecords records;
    qsizetype at = 0;
    while (buffer.size() - at >= LengthBytes) {
        const quint32 length = qFromBigEndian<quint32>(buffer.constData() + at);
        if (length > BrowserRecordLimit) {
            records.malformed = true;
            break;
        }
        if (buffer.size() - at - LengthBytes < qsizetype(length))
            break;
        BrowserMessage message;
        if (!Decode(buffer.mid(at + LengthBytes, length), message)) {
            records.malformed = true;
            break;
        }
        records.messages.append(std::move(message));
        at += LengthBytes + length;
    }
    buffer.remove(0, at);
    return records;
}

} // namespace limu

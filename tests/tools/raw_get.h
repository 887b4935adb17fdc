#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

namespace limu::test {

struct RawAnswer {
    int status = 0; // 0: no answer
    QByteArray contentType;
    QByteArray headers; // the answer's head, as received
    QByteArray body;
};

// Sends "GET <target>" to 127.0.0.1:port exactly as written (no normalisation of "..", "%2e"
// or "//"), with the extra header lines given ("Name: value\r\n" each), and reads the answer.
RawAnswer RawGet(quint16 port, const QByteArray& target, const QByteArray& extraHeaders = {});

// The value of the first header of that name (case-insensitive) in an answer's head.
QByteArray HeaderValue(const QByteArray& head, const QByteArray& name);

struct RawExchange {
    QByteArray received;
    bool closedByServer = false;
    int status() const; // of the first answer, 0 when none came
};

// Sends the bytes as they are and reads until the server closes the connection or waitMs
// passes; from another loopback address than 127.0.0.1 when one is given.
RawExchange Exchange(quint16 port, const QByteArray& request, int waitMs = 3000,
                     const QHostAddress& from = {});

QString FromGbk(const QByteArray& bytes);

// The bytes a gzip stream holds; a null array when it is not one.
QByteArray Gunzip(const QByteArray& gzipped);

} // namespace limu::test

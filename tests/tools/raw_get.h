#pragma once

#include <QByteArray>
#include <QString>

namespace limu::test {

struct RawAnswer {
    int status = 0; // 0: no answer
    QByteArray contentType;
    QByteArray body;
};

// Sends "GET <target>" to 127.0.0.1:port exactly as written (no normalisation of "..", "%2e"
// or "//"), and reads the answer.
RawAnswer RawGet(quint16 port, const QByteArray& target);

QString FromGbk(const QByteArray& bytes);

} // namespace limu::test

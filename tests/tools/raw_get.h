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
// or "//"), with a Cookie header when cookies is not empty, and reads the answer.
RawAnswer RawGet(quint16 port, const QByteArray& target, const QByteArray& cookies = {});

QString FromGbk(const QByteArray& bytes);

} // namespace limu::test

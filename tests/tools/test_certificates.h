#pragma once

#include <QString>

namespace limu::test {

// A certificate authority of the test's own and a server certificate it signed for 127.0.0.1
// and localhost, made with the openssl command in dir: ca.crt, server.crt and server.key.
struct TestCertificates {
    QString authority;
    QString certificate;
    QString key;
};

QString OpensslMissing(); // why none can be made here, or the empty text
bool MakeTestCertificates(const QString& dir, TestCertificates* made);

} // namespace limu::test

#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>

namespace limu::test {

// A certificate authority of the test's own and server certificates it signed, made with the
// openssl command in a folder of their own. Nothing is trusted until a test says so.
class TestCertificates {
public:
    // False (with the reason in error()) when openssl is missing or fails.
    bool make();
    QString error() const { return error_; }

    QSslCertificate authority() const { return authority_; }
    QString authorityFile() const; // PEM

    // Server configurations for TestHttpServer::listenTls: a certificate for 127.0.0.1 and
    // localhost; the same names but expired; a certificate for another name; one whose
    // authority nobody knows.
    QSslConfiguration good() const { return good_; }
    QSslConfiguration expired() const { return expired_; }
    QSslConfiguration otherName() const { return otherName_; }
    QSslConfiguration unknownAuthority() const { return unknownAuthority_; }

private:
    bool run(const QStringList& arguments);
    bool makeAuthority(const QString& name);
    bool makeServer(const QString& name, const QString& authority, const QString& altNames,
                    int days, QSslConfiguration* configuration);

    QTemporaryDir dir_;
    QString error_;
    QSslCertificate authority_;
    QSslConfiguration good_;
    QSslConfiguration expired_;
    QSslConfiguration otherName_;
    QSslConfiguration unknownAuthority_;
};

// Trusts the test's authority for the program's own requests while it lives: it is added to
// the default configuration every request starts from, and taken out again at the end.
class TrustedAuthority {
public:
    explicit TrustedAuthority(const QSslCertificate& authority);
    ~TrustedAuthority();
    TrustedAuthority(const TrustedAuthority&) = delete;
    TrustedAuthority& operator=(const TrustedAuthority&) = delete;

private:
    QSslConfiguration saved_;
};

} // namespace limu::test

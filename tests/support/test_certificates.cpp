#include "tests/support/test_certificates.h"

#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QStandardPaths>

namespace limu::test {

namespace {

const QStringList EcKey = {
    QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

bool TestCertificates::run(const QStringList& arguments) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        error_ = QStringLiteral("openssl not found (scripts/deps.sh installs it)");
        return false;
    }
    QProcess process;
    process.setWorkingDirectory(dir_.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(openssl, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        error_ = QStringLiteral("openssl %1: %2")
                     .arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

bool TestCertificates::makeAuthority(const QString& name) {
    return run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + EcKey +
               QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                           QStringLiteral("-out"), name + QStringLiteral(".crt"),
                           QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=limu test ") + name, QStringLiteral("-addext"),
                           QStringLiteral("basicConstraints=critical,CA:TRUE"),
                           QStringLiteral("-addext"),
                           QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
}

bool TestCertificates::makeServer(const QString& name, const QString& authority,
                                  const QString& altNames, int days,
                                  QSslConfiguration* configuration) {
    QFile extensions(dir_.filePath(name + QStringLiteral(".ext")));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write("subjectAltName=" + altNames.toUtf8() +
                     "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    extensions.close();
    // A negative number of days ends the certificate's validity before it begins: expired.
    if (!run(QStringList{QStringLiteral("req")} + EcKey +
             QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                         QStringLiteral("-out"), name + QStringLiteral(".csr"),
                         QStringLiteral("-subj"), QStringLiteral("/CN=") + name}) ||
        !run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
              name + QStringLiteral(".csr"), QStringLiteral("-CA"),
              authority + QStringLiteral(".crt"), QStringLiteral("-CAkey"),
              authority + QStringLiteral(".key"), QStringLiteral("-CAcreateserial"),
              QStringLiteral("-out"), name + QStringLiteral(".crt"), QStringLiteral("-days"),
              QString::number(days), QStringLiteral("-extfile"), name + QStringLiteral(".ext")}))
        return false;
    const QSslCertificate certificate(ReadAll(dir_.filePath(name + QStringLiteral(".crt"))));
    const QSslKey key(ReadAll(dir_.filePath(name + QStringLiteral(".key"))), QSsl::Ec);
    if (certificate.isNull() || key.isNull()) {
        error_ = QStringLiteral("%1: certificate or key unreadable").arg(name);
        return false;
    }
    *configuration = QSslConfiguration::defaultConfiguration();
    configuration->setLocalCertificate(certificate);
    configuration->setPrivateKey(key);
    configuration->setPeerVerifyMode(QSslSocket::VerifyNone); // no client certificates
    return true;
}

bool TestCertificates::make() {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    const QString loopback = QStringLiteral("IP:127.0.0.1,DNS:localhost");
    if (!makeAuthority(QStringLiteral("authority")) || !makeAuthority(QStringLiteral("stranger")) ||
        !makeServer(QStringLiteral("good"), QStringLiteral("authority"), loopback, 2, &good_) ||
        !makeServer(QStringLiteral("expired"), QStringLiteral("authority"), loopback, -1,
                    &expired_) ||
        !makeServer(QStringLiteral("other"), QStringLiteral("authority"),
                    QStringLiteral("DNS:other.example"), 2, &otherName_) ||
        !makeServer(QStringLiteral("unknown"), QStringLiteral("stranger"), loopback, 2,
                    &unknownAuthority_))
        return false;
    authority_ = QSslCertificate(ReadAll(authorityFile()));
    return !authority_.isNull();
}

QString TestCertificates::authorityFile() const {
    return dir_.filePath(QStringLiteral("authority.crt"));
}

TrustedAuthority::TrustedAuthority(const QSslCertificate& authority)
    : saved_(QSslConfiguration::defaultConfiguration()) {
    QSslConfiguration trusting = saved_;
    trusting.addCaCertificate(authority);
    QSslConfiguration::setDefaultConfiguration(trusting);
}

TrustedAuthority::~TrustedAuthority() {
    QSslConfiguration::setDefaultConfiguration(saved_);
}

} // namespace limu::test

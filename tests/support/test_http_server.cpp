#include "tests/support/test_http_server.h"

#include "text/gbk.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QtEndian>

namespace limu::test {

QByteArray ToGbk(const QString& text) {
    return EncodeGbk(text);
}

QByteArray HttpRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool HttpRequest::hasHeader(const QByteArray& name) const {
    return !header(name).isNull();
}

QString HttpRequest::queryValue(const QString& key) const {
    return QUrlQuery(QString::fromUtf8(query)).queryItemValue(key);
}

HttpResponse HttpResponse::bytes(QByteArray body, QByteArray contentType) {
    HttpResponse response;
    response.body = std::move(body);
    if (!contentType.isEmpty())
        response.headers.append({"Content-Type", contentType});
    return response;
}

HttpResponse HttpResponse::gbk(const QString& text) {
    return bytes(ToGbk(text), "text/html; charset=gbk");
}

HttpResponse HttpResponse::utf8(const QString& text) {
    return bytes(text.toUtf8(), "text/html; charset=utf-8");
}

HttpResponse HttpResponse::redirect(const QByteArray& location, int status) {
    HttpResponse response;
    response.status = status;
    response.headers.append({"Location", location});
    return response;
}

HttpResponse HttpResponse::never() {
    HttpResponse response;
    response.silent = true;
    return response;
}

HttpResponse HttpResponse::stalled(QByteArray body, int sentBytes) {
    HttpResponse response = bytes(std::move(body), "text/html; charset=utf-8");
    response.holdAfter = sentBytes;
    return response;
}

HttpResponse HttpResponse::inPieces(HttpResponse whole, int pieceBytes) {
    whole.pieceBytes = pieceBytes;
    return whole;
}

namespace {

// A body of declared length ends where its length says, and the client, told "Connection:
// close", closes the connection itself once it has read it. Closing first would race that
// read: a client that sees the close before the answer (Qt's network stack, as Wine delivers
// the two at times) sends the request once more by itself on a new connection, and every
// count of what the program sent would be off by that resend.
void EndAnswer(QTcpSocket* socket, const HttpResponse& response) {
    if (response.closeDelimited)
        socket->disconnectFromHost();
}

} // namespace

HttpHandler Revalidating(HttpHandler handler, Validators validators) {
    return [handler = std::move(handler), validators](const HttpRequest& request) {
        HttpResponse response = handler(request);
        if (response.status != 200)
            return response;
        const QByteArray hash = QCryptographicHash::hash(response.body, QCryptographicHash::Sha1);
        const QByteArray entityTag = '"' + hash.toHex().left(16) + '"';
        const qint64 seconds = qFromBigEndian<quint32>(hash.constData()) % (10 * 365 * 86400);
        const QByteArray lastModified =
            QLocale::c()
                .toString(QDateTime::fromSecsSinceEpoch(1600000000 + seconds, Qt::UTC),
                          QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
                .toLatin1();
        const bool tagged = validators != Validators::LastModified;
        const bool dated = validators != Validators::EntityTag;
        if (tagged)
            response.headers.append({"ETag", entityTag});
        if (dated)
            response.headers.append({"Last-Modified", lastModified});
        const bool unchanged = request.hasHeader("If-None-Match")
                                   ? tagged && request.header("If-None-Match") == entityTag
                                   : dated && request.header("If-Modified-Since") == lastModified;
        if (unchanged) {
            response.status = 304;
            response.body.clear();
            response.headers.removeIf(
                [](const auto& header) { return header.first == "Content-Type"; });
        }
        return response;
    };
}

TestHttpServer::TestHttpServer(QObject* parent)
    : QObject(parent)
    , server_(std::make_unique<QTcpServer>()) {
    fallback_ = [](const HttpRequest&) {
        HttpResponse response = HttpResponse::bytes("not found", "text/plain");
        response.status = 404;
        return response;
    };
}

bool TestHttpServer::listen() {
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this,
            &TestHttpServer::onConnection);
    return server_->listen(QHostAddress::LocalHost, 0);
}

bool TestHttpServer::listenTls(const QSslConfiguration& tls) {
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    // A handshake the client breaks off still counts as a connection it made.
    connect(server.get(), &QSslServer::startedEncryptionHandshake, this,
            [this] { ++connections_; });
    server_ = std::move(server);
    scheme_ = QStringLiteral("https");
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this,
            &TestHttpServer::onConnection);
    return server_->listen(QHostAddress::LocalHost, 0);
}

quint16 TestHttpServer::port() const {
    return server_->serverPort();
}

QString TestHttpServer::base() const {
    return QStringLiteral("%1://127.0.0.1:%2/").arg(scheme_).arg(port());
}

QString TestHttpServer::url(const QString& pathAndQuery) const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme_).arg(port()) + pathAndQuery;
}

void TestHttpServer::route(const QByteArray& path, HttpHandler handler) {
    routes_.insert(path, std::move(handler));
}

void TestHttpServer::route(const QByteArray& path, const HttpResponse& fixed) {
    routes_.insert(path, [fixed](const HttpRequest&) { return fixed; });
}

void TestHttpServer::setFallback(HttpHandler handler) {
    fallback_ = std::move(handler);
}

void TestHttpServer::setPieceGate(std::function<bool(int index)> ready) {
    pieceGate_ = std::move(ready);
}

int TestHttpServer::count(const QByteArray& path) const {
    return int(requests(path).size());
}

int TestHttpServer::total() const {
    return int(log_.size());
}

qint64 TestHttpServer::bodyBytesSent() const {
    return bodyBytesSent_;
}

QList<HttpRequest> TestHttpServer::requests() const {
    return log_;
}

QList<HttpRequest> TestHttpServer::requests(const QByteArray& path) const {
    QList<HttpRequest> matching;
    for (const HttpRequest& request : log_) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

void TestHttpServer::clearLog() {
    log_.clear();
}

void TestHttpServer::onConnection() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        if (scheme_ == QLatin1String("http"))
            ++connections_;
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            buffer->clear();
            HttpRequest request;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            const qsizetype question = request.target.indexOf('?');
            request.path = question < 0 ? request.target : request.target.left(question);
            request.query = question < 0 ? QByteArray() : request.target.mid(question + 1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon > 0)
                    request.headers.append(
                        {line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            }
            log_.append(request);
            emit requestReceived(request);
            answer(socket, request);
        });
    }
}

void TestHttpServer::answer(QTcpSocket* socket, const HttpRequest& request) {
    const auto handler = routes_.value(request.path, fallback_);
    const HttpResponse response = handler(request);
    if (response.silent)
        return;
    bodyBytesSent_ += response.holdAfter >= 0
                          ? qMin<qint64>(response.holdAfter, response.body.size())
                          : response.body.size();
    QPointer<QTcpSocket> guarded(socket);
    auto send = [this, guarded, request, response] {
        if (!guarded)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
        for (const auto& [key, value] : response.headers)
            head += key + ": " + value + "\r\n";
        if (!response.closeDelimited)
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        if (response.pieceBytes > 0) {
            guarded->write(head);
            sendInPieces(guarded, request, response);
            return;
        }
        if (response.holdAfter >= 0) {
            guarded->write(head + response.body.left(response.holdAfter));
            return;
        }
        guarded->write(head + response.body);
        EndAnswer(guarded, response);
    };
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, Qt::PreciseTimer, socket, send);
    else
        send();
}

void TestHttpServer::sendInPieces(QTcpSocket* socket, const HttpRequest& request,
                                  const HttpResponse& response) {
    const qsizetype end = response.holdAfter >= 0
                              ? qMin<qsizetype>(response.holdAfter, response.body.size())
                              : response.body.size();
    auto* timer = new QTimer(socket); // stops with the connection
    timer->setTimerType(Qt::PreciseTimer);
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [this, socket, timer, request, response, end, sent] {
        const qsizetype from = *sent;
        const int index = int(from / response.pieceBytes);
        if (pieceGate_ && !pieceGate_(index))
            return;
        *sent = qMin<qsizetype>(from + response.pieceBytes, end);
        const bool last = *sent == end;
        if (last)
            timer->stop();
        emit sendingPiece(request, index);
        socket->write(response.body.mid(from, *sent - from));
        if (last && response.holdAfter < 0)
            EndAnswer(socket, response);
    });
    if (end > 0)
        timer->start(response.pieceGapMs);
    else if (response.holdAfter < 0)
        EndAnswer(socket, response);
}

} // namespace limu::test

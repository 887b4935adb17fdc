#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <memory>

class QSslConfiguration;

namespace limu::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    QByteArray path;   // without the query
    QByteArray query;  // after "?", without it
    HeaderList headers;

    // The first header of that name (case-insensitive), or a null array.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The value of the first query item of that key, decoded, or an empty text.
    QString queryValue(const QString& key) const;
};

struct HttpResponse {
    int status = 200;
    QByteArray body;
    HeaderList headers;          // besides Content-Length and Connection
    int delayMs = 0;             // answer this long after the request arrived
    bool silent = false;         // never answer; the connection stays open
    bool closeDelimited = false; // no Content-Length: the body ends when the connection closes
    int holdAfter = -1;          // when >= 0: send the head and this many body bytes, then stall
    // When > 0: the head goes out at once and the body (up to holdAfter) in pieces of this
    // many bytes, pieceGapMs apart, each announced by TestHttpServer::sendingPiece.
    int pieceBytes = 0;
    int pieceGapMs = 20;

    static HttpResponse bytes(QByteArray body, QByteArray contentType = "text/html");
    static HttpResponse gbk(const QString& text); // GBK bytes, as the maker's server sends
    static HttpResponse utf8(const QString& text);
    static HttpResponse redirect(const QByteArray& location, int status = 302);
    static HttpResponse never();
    static HttpResponse stalled(QByteArray body, int sentBytes);      // a page that stops halfway
    static HttpResponse inPieces(HttpResponse whole, int pieceBytes); // a slow but live peer
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

enum class Validators { EntityTag, LastModified, Both };

// Answers as handler does, marking every 200 answer with validators of its body (an ETag, and
// a Last-Modified date, both made from a hash of it, so that they change with the body), as a
// server of static files does. A request whose If-None-Match names that ETag, or that has no
// If-None-Match and whose If-Modified-Since is that date, gets "304 Not Modified" with the
// validators and no body instead.
HttpHandler Revalidating(HttpHandler handler, Validators validators = Validators::Both);

// A real HTTP/1.1 server on 127.0.0.1 for tests: routes by exact path, answers each request
// on its own connection (Connection: close; the client closes it after reading an answer of
// declared length, the server after a close-delimited one), and records every request it
// receives.
class TestHttpServer : public QObject {
    Q_OBJECT
public:
    explicit TestHttpServer(QObject* parent = nullptr);

    bool listen(); // on 127.0.0.1, a free port
    // The same, speaking https with the certificate and key of tls (tests/support/
    // test_certificates.h); base() and url() then say https.
    bool listenTls(const QSslConfiguration& tls);
    quint16 port() const;
    QString base() const;                           // "http://127.0.0.1:PORT/"
    QString url(const QString& pathAndQuery) const; // base() without the last "/" + pathAndQuery
    // Connections accepted, a TLS handshake that failed included: a client that refused the
    // certificate has connected but sent no request.
    int connections() const { return connections_; }

    void route(const QByteArray& path, HttpHandler handler);
    void route(const QByteArray& path, const HttpResponse& fixed);
    void setFallback(HttpHandler handler); // unrouted paths; 404 by default
    // Piece `index` (from 0) of an answer in pieces goes out only once ready(index) holds,
    // asked every pieceGapMs: a test that moves its clock for each piece holds the next one
    // until the client has taken in the last, however slowly the machine runs.
    void setPieceGate(std::function<bool(int index)> ready);

    int count(const QByteArray& path) const; // requests received for that path
    int total() const;
    qint64 bodyBytesSent() const;        // the bodies of all answers, as sent
    QList<HttpRequest> requests() const; // in order of arrival
    QList<HttpRequest> requests(const QByteArray& path) const;
    void clearLog();

signals:
    void requestReceived(const limu::test::HttpRequest& request);
    // Just before piece `index` (from 0) of an answer sent in pieces goes out: a test moves its
    // clock here, so that the client sees the piece come at the reading it set.
    void sendingPiece(const limu::test::HttpRequest& request, int index);

private:
    void onConnection();
    void answer(class QTcpSocket* socket, const HttpRequest& request);
    void sendInPieces(class QTcpSocket* socket, const HttpRequest& request,
                      const HttpResponse& response);

    QString scheme_ = QStringLiteral("http");
    std::unique_ptr<QTcpServer> server_;
    int connections_ = 0;
    QMap<QByteArray, HttpHandler> routes_;
    HttpHandler fallback_;
    std::function<bool(int index)> pieceGate_;
    QList<HttpRequest> log_;
    qint64 bodyBytesSent_ = 0;
};

QByteArray ToGbk(const QString& text);

} // namespace limu::test

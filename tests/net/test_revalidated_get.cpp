// A file fetched again within a run: the server is asked whether the kept text is current, and
// a server without validators sees exactly the plain fetch's requests.
#include "base/session.h"
#include "net/fetch_page.h"
#include "net/revalidated_get.h"
#include "tests/support/test_http_server.h"

#include <QTest>
#include <memory>

using namespace limu;
using namespace limu::test;

Q_DECLARE_METATYPE(limu::test::Validators)

namespace {

const QByteArray Path("/plsplm/tblm_f1.txt");

// What every fetch sends without being asked to: the network client's own headers.
const QList<QByteArray> ClientDefaults = {"host", "connection", "accept-encoding",
                                          "accept-language", "user-agent"};

QByteArray HeaderOf(const HttpResponse& response, const QByteArray& name) {
    for (const auto& [key, value] : response.headers) {
        if (key == name)
            return value;
    }
    return {};
}

} // namespace

class TestRevalidatedGet : public QObject {
    Q_OBJECT
private slots:
    void init();

    void keptTextIsAskedAboutAndUsedWhenNotModified_data();
    void keptTextIsAskedAboutAndUsedWhenNotModified();
    void changedFileReplacesTheKeptText();
    void answerWithoutValidatorsDropsTheKeptText();
    void otherAnswersAreTheirOwnAndKeepTheKeptText();
    void notModifiedStatingThePageLengthUsesTheKeptText();

    void serverWithoutValidatorsSeesThePlainRequests();
    void notModifiedWithNothingKeptIsNoText();
    void addressesAreKeptApart();

private:
    QString fetch(const QString& pathAndQuery = QString::fromLatin1(Path)) {
        return FetchPageRevalidated(*session_, server_->url(pathAndQuery), WaitMode::OneMinute)
            .text;
    }
    // Routes Path to the file text, with the validators asked for; answers are recorded.
    void serve(Validators validators = Validators::Both);

    std::unique_ptr<Session> session_;
    std::unique_ptr<TestHttpServer> server_;
    QString file_;
    QList<HttpResponse> answers_;
};

void TestRevalidatedGet::init() {
    session_ = std::make_unique<Session>();
    server_ = std::make_unique<TestHttpServer>();
    QVERIFY(server_->listen());
    file_ = QStringLiteral("splm1 表");
    answers_.clear();
}

void TestRevalidatedGet::serve(Validators validators) {
    const HttpHandler file =
        Revalidating([this](const HttpRequest&) { return HttpResponse::gbk(file_); }, validators);
    server_->route(Path, [this, file](const HttpRequest& request) {
        answers_ << file(request);
        return answers_.last();
    });
}

void TestRevalidatedGet::keptTextIsAskedAboutAndUsedWhenNotModified_data() {
    QTest::addColumn<Validators>("validators");
    QTest::newRow("ETag") << Validators::EntityTag;
    QTest::newRow("Last-Modified") << Validators::LastModified;
    QTest::newRow("both") << Validators::Both;
}

void TestRevalidatedGet::keptTextIsAskedAboutAndUsedWhenNotModified() {
    QFETCH(Validators, validators);
    serve(validators);
    QCOMPARE(fetch(), file_);
    const qint64 firstBytes = server_->bodyBytesSent();
    QCOMPARE(fetch(), file_);
    QCOMPARE(fetch(), file_);

    const QList<HttpRequest> sent = server_->requests(Path);
    QCOMPARE(sent.size(), 3);
    QVERIFY(!sent[0].hasHeader("If-None-Match"));
    QVERIFY(!sent[0].hasHeader("If-Modified-Since"));
    for (int i = 1; i < 3; ++i) {
        // Each validator comes back as it was sent, under its own condition.
        QCOMPARE(sent[i].header("If-None-Match"), HeaderOf(answers_[0], "ETag"));
        QCOMPARE(sent[i].header("If-Modified-Since"), HeaderOf(answers_[0], "Last-Modified"));
        QCOMPARE(answers_[i].status, 304);
        // Beside the conditions only the client's word that no cache on the way may answer
        // for the server; every other header as in the plain request.
        HeaderList others;
        for (const auto& header : sent[i].headers) {
            if (header.first.startsWith("If-"))
                continue;
            if (header.first == "Cache-Control" || header.first == "Pragma")
                QCOMPARE(header.second, QByteArray("no-cache"));
            else
                others << header;
        }
        QCOMPARE(others, sent[0].headers);
    }
    QCOMPARE(server_->bodyBytesSent(), firstBytes);
}

void TestRevalidatedGet::changedFileReplacesTheKeptText() {
    serve();
    QCOMPARE(fetch(), file_);
    file_ = QStringLiteral("splm1 新表");
    QCOMPARE(fetch(), file_);
    QCOMPARE(fetch(), file_);

    QCOMPARE(answers_[1].status, 200);
    QCOMPARE(answers_[2].status, 304);
    // The new answer's validators are the ones asked about from then on.
    const QList<HttpRequest> sent = server_->requests(Path);
    QVERIFY(sent[1].header("If-None-Match") != sent[2].header("If-None-Match"));
}

void TestRevalidatedGet::answerWithoutValidatorsDropsTheKeptText() {
    serve();
    QCOMPARE(fetch(), file_);
    server_->route(Path, HttpResponse::gbk(QStringLiteral("splm1 无标")));
    QCOMPARE(fetch(), QStringLiteral("splm1 无标"));
    QCOMPARE(fetch(), QStringLiteral("splm1 无标"));

    const QList<HttpRequest> sent = server_->requests(Path);
    QVERIFY(sent[1].hasHeader("If-None-Match"));
    QVERIFY(!sent[2].hasHeader("If-None-Match"));
    QVERIFY(!sent[2].hasHeader("If-Modified-Since"));
    QVERIFY(session_->keptAnswers.isEmpty());
}

void TestRevalidatedGet::otherAnswersAreTheirOwnAndKeepTheKeptText() {
    serve();
    QCOMPARE(fetch(), file_);
    const QByteArray asked = HeaderOf(answers_[0], "ETag");
    // An error page is returned like any page, as by the plain fetch; the kept text stays.
    HttpResponse error = HttpResponse::gbk(QStringLiteral("服务器错误"));
    error.status = 500;
    error.headers.append({QByteArray("ETag"), QByteArray("\"error\"")});
    server_->route(Path, error);
    QCOMPARE(fetch(), QStringLiteral("服务器错误"));
    serve();
    QCOMPARE(fetch(), file_);

    const QList<HttpRequest> sent = server_->requests(Path);
    QCOMPARE(sent[1].header("If-None-Match"), asked);
    QCOMPARE(sent[2].header("If-None-Match"), asked);
    QCOMPARE(answers_.last().status, 304);
}

void TestRevalidatedGet::notModifiedStatingThePageLengthUsesTheKeptText() {
    // A "304" may state the length of the page it stands for; it still carries no body.
    serve();
    QCOMPARE(fetch(), file_);
    HttpResponse notModified;
    notModified.status = 304;
    notModified.closeDelimited = true;
    notModified.headers = {{"ETag", HeaderOf(answers_[0], "ETag")},
                           {"Content-Length", QByteArray::number(ToGbk(file_).size())}};
    server_->route(Path, notModified);
    const FetchedPage got = FetchPageRevalidated(*session_, server_->url(QString::fromLatin1(Path)),
                                                 WaitMode::OneMinute);
    QCOMPARE(got.text, file_);
    QCOMPARE(got.outcome, FetchOutcome::Answered);
}

void TestRevalidatedGet::serverWithoutValidatorsSeesThePlainRequests() {
    server_->route(Path, HttpResponse::gbk(file_));
    const QString address = server_->url(QString::fromLatin1(Path));
    QCOMPARE(FetchPage(*session_, address, WaitMode::OneMinute).text, file_);
    QCOMPARE(fetch(), file_);
    QCOMPARE(fetch(), file_);

    const QList<HttpRequest> sent = server_->requests(Path);
    QCOMPARE(sent.size(), 3);
    for (const HttpRequest& request : sent) {
        QCOMPARE(request.target, sent[0].target);
        QCOMPARE(request.headers, sent[0].headers);
    }
    for (const auto& [name, value] : sent[0].headers)
        QVERIFY2(ClientDefaults.contains(name.toLower()), name.constData());
    QVERIFY(session_->keptAnswers.isEmpty());
}

void TestRevalidatedGet::notModifiedWithNothingKeptIsNoText() {
    // A server that claims the client holds the page when it holds none.
    HttpResponse notModified;
    notModified.status = 304;
    notModified.headers = {{"ETag", "\"x\""}};
    server_->route(Path, notModified);
    const FetchedPage got = FetchPageRevalidated(*session_, server_->url(QString::fromLatin1(Path)),
                                                 WaitMode::OneMinute);
    QCOMPARE(got.text, QString());
    QCOMPARE(got.outcome, FetchOutcome::Answered);
    QCOMPARE(fetch(), QString());
    // Nothing was kept, so nothing was asked about.
    for (const HttpRequest& request : server_->requests(Path))
        QVERIFY(!request.hasHeader("If-None-Match"));
    QVERIFY(session_->keptAnswers.isEmpty());
}

void TestRevalidatedGet::addressesAreKeptApart() {
    // The same file under another query (the fallback server's form) is another address.
    serve();
    QCOMPARE(fetch(QStringLiteral("/plsplm/tblm_f1.txt?t=1")), file_);
    QCOMPARE(fetch(QStringLiteral("/plsplm/tblm_f1.txt?t=2")), file_);
    QCOMPARE(fetch(QStringLiteral("/plsplm/tblm_f1.txt?t=1")), file_);

    const QList<HttpRequest> sent = server_->requests(Path);
    QVERIFY(!sent[1].hasHeader("If-None-Match"));
    QVERIFY(sent[2].hasHeader("If-None-Match"));
    QCOMPARE(session_->keptAnswers.size(), 2);
}

QTEST_GUILESS_MAIN(TestRevalidatedGet)
#include "test_revalidated_get.moc"

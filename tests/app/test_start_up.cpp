// Start-up against two loopback data servers: which server becomes primary, when the version
// file is read, the update offer, and what the window is left with.
#include "app/main_window.h"
#include "app/start_up.h"
#include "base/message_box.h"
#include "base/session.h"
#include "limu/config.h"
#include "tests/support/closed_port.h"
#include "tests/support/data_server_fixture.h"
#include "tests/support/message_recorder.h"
#include "tests/support/opened_urls.h"
#include "tests/support/scoped_config.h"
#include "tests/support/shorten_waits.h"
#include "tests/support/test_http_server.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <QTest>
#include <QUrl>
#include <memory>

using namespace limu;
using namespace limu::test;

namespace {

// The path by which a server is asked whether it answers; the tests count requests to it on each
// server.
const QByteArray ProbePath("/plsplm/g_splm20.asp");
const QByteArray VersionPath("/plsplm/s_ver.txt");
const QString UpdatePrompt = QStringLiteral("已有最新版本,退出软件，打开下载网页，重新下载安装");

// Accepts a whole query of 0 to 99999 without leading zeros: "0" and "42" pass, while "007",
// "100000" and an empty query fail.
bool IsCacheBuster(const QByteArray& query) {
    static const QRegularExpression number(QStringLiteral("^(0|[1-9][0-9]{0,4})$"));
    return number.match(QString::fromLatin1(query)).hasMatch();
}

} // namespace

class TestStartUp : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void serverChoice_data();
    void serverChoice();

    void versionRoundedToTenths_data();
    void versionRoundedToTenths();
    void newerVersionOffersTheDownload_data();
    void newerVersionOffersTheDownload();
    void acceptedOfferEndsBeforeAnythingElse();

    void installationIdIsStableHexWithoutTheRawIdentity();

private:
    void serveProbe(DataServerFixture& server, const QString& answer);
    // The messages shown, each without a Cancel button marked so.
    QStringList prompts() const;

    std::unique_ptr<Session> session_;
    std::unique_ptr<DataServerFixture> first_;
    std::unique_ptr<DataServerFixture> second_;
    std::unique_ptr<MainWindow> window_;
    OpenedUrls opened_;
    MessageRecorder messages_;
    ScopedConfig config_;
};

void TestStartUp::init() {
    session_ = std::make_unique<Session>();
    first_ = std::make_unique<DataServerFixture>();
    second_ = std::make_unique<DataServerFixture>();
    QVERIFY(first_->listen());
    QVERIFY(second_->listen());
    config::Active().FirstServerBase = first_->base();
    config::Active().SecondServerBase = second_->base();
    config::Active().DownloadPageUrl = second_->base() + QStringLiteral("tblm.asp");
    window_ = std::make_unique<MainWindow>(*session_);
    window_->SetBusy(QStringLiteral("start")); // so that the idle state shows StartUp's work
    opened_.urls.clear();
    opened_.handle({QStringLiteral("http")});
    messages_.start();
    messages_.answer = MessageAnswer::Cancel;
}

void TestStartUp::cleanup() {
    messages_.stop();
    opened_.release();
    window_.reset();
    config_.restore();
}

QStringList TestStartUp::prompts() const {
    QStringList prompts;
    // texts and withCancel are parallel lists, one entry for each message. A prompt that lost its
    // Cancel button gets the prefix and so no longer equals UpdatePrompt.
    for (qsizetype i = 0; i < messages_.texts.size(); ++i) {
        const QString& text = messages_.texts[i];
        prompts.append(messages_.withCancel[i] ? text : QStringLiteral("without Cancel: ") + text);
    }
    return prompts;
}

// "<silent>" never answers; "<closed>" moves the server's base to a port nobody listens on.
void TestStartUp::serveProbe(DataServerFixture& server, const QString& answer) {
    if (answer == QLatin1String("<silent>")) {
        // The route holds the request open, and the waits are shortened with it so that the row
        // doesn't have to sit through the normal ones.
        server.server.route(ProbePath, HttpResponse::never());
        ShortenWaits(*session_, server.server, ProbePath, std::chrono::seconds(5));
    } else if (answer == QLatin1String("<closed>")) {
        const QString closed = QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort());
        // Which base to change is decided by the identity of the server object. The server itself
        // keeps listening, so its request count stays 0 and proves that nothing was sent to it.
        if (&server == first_.get())
            config::Active().FirstServerBase = closed;
        else
            config::Active().SecondServerBase = closed;
    } else {
        server.probeAnswer = answer;
    }
}

// The columns give the two answers, then the expected outcome: whether the second server becomes
// primary, how many probes each one receives and whether a version file is read.
void TestStartUp::serverChoice_data() {
    QTest::addColumn<QString>("firstAnswer");
    QTest::addColumn<QString>("secondAnswer");
    QTest::addColumn<bool>("secondPrimary");
    QTest::addColumn<int>("firstProbes");
    QTest::addColumn<int>("secondProbes");
    QTest::addColumn<bool>("versionRead");

    const QString splm = QStringLiteral("splm");
    // Finding "splm" anywhere in the answer is enough, so the first server is chosen with 1 probe
    // and the second receives 0.
    QTest::newRow("first answers inside a longer text, second never asked")
        << QStringLiteral("<p>g_splm20: splm ready</p>") << splm << false << 1 << 0 << true;
    QTest::newRow("first in capitals is no answer")
        << QStringLiteral("SPLM") << splm << true << 1 << 1 << true;
    QTest::newRow("first refuses the connection")
        << QStringLiteral("<closed>") << splm << true << 0 << 1 << true;
    // A silent server is counted twice, for the first request and its single resend, before the
    // second server is asked once.
    QTest::newRow("first silent: its resend, then the second")
        << QStringLiteral("<silent>") << splm << true << 2 << 1 << true;
    // The second server becomes primary although it failed as well. It is not asked for a version
    // then, so no offer can appear.
    QTest::newRow("neither answers: second primary, no version read")
        << QStringLiteral("ok") << QString() << true << 1 << 1 << false;
    QTest::newRow("neither, the second silent")
        << QString() << QStringLiteral("<silent>") << true << 1 << 2 << false;
}

void TestStartUp::serverChoice() {
    QFETCH(QString, firstAnswer);
    QFETCH(QString, secondAnswer);
    QFETCH(bool, secondPrimary);
    QFETCH(int, firstProbes);
    QFETCH(int, secondProbes);
    QFETCH(bool, versionRead);
    // Has to run before StartUp, because an answer may change the configured base as well as the
    // server's behaviour.
    serveProbe(*first_, firstAnswer);
    serveProbe(*second_, secondAnswer);
    // Newer versions on both, so that every version read shows as a prompt.
    first_->version = QStringLiteral("9.1");
    // The prompt reads the same for either version, so it can't tell which server was asked; the
    // counts of VersionPath below do that.
    second_->version = QStringLiteral("9.2");

    QVERIFY(StartUp(*session_, *window_));

    // Read after serveProbe, so for a closed server this is the replaced address, the one StartUp
    // was given.
    const QString firstBase = config::FirstServerBase();
    const QString secondBase = config::SecondServerBase();
    QCOMPARE(session_->state.PrimaryServerBase, secondPrimary ? secondBase : firstBase);
    QCOMPARE(session_->state.FallbackServerBase, secondPrimary ? firstBase : secondBase);
    QCOMPARE(first_->server.count(ProbePath), firstProbes);
    QCOMPARE(second_->server.count(ProbePath), secondProbes);
    // The roles are swapped by reference, so the same two checks cover both outcomes: at most one
    // version request to the primary and none to the other.
    DataServerFixture& primary = secondPrimary ? *second_ : *first_;
    DataServerFixture& fallback = secondPrimary ? *first_ : *second_;
    QCOMPARE(primary.server.count(VersionPath), versionRead ? 1 : 0);
    QCOMPARE(fallback.server.count(VersionPath), 0);
    QCOMPARE(prompts(), versionRead ? QStringList{UpdatePrompt} : QStringList{});

    // Every start-up request ends in its own number, so that no cache answers it.
    for (const TestHttpServer* server : {&first_->server, &second_->server}) {
        for (const HttpRequest& request : server->requests())
            QVERIFY2(IsCacheBuster(request.query), request.target.constData());
    }
    QCOMPARE(session_->state.InstallationId, MakeInstallationId());
    QVERIFY(window_->controls().Command7->isEnabled());
    // The window was never shown, so isVisible() would be false for the panel in any case.
    // isHidden() reports whether the panel itself was hidden, which is what SetIdle has to do.
    QVERIFY(window_->controls().Frame5->isHidden());
    QVERIFY(!window_->isVisible());
}

// Halves are rounded on the decimal digits and away from zero: "2.45" gives 25 and "-2.45" gives
// -25. The double nearest to 0.15 lies just below it, yet the expected result is 2.
void TestStartUp::versionRoundedToTenths_data() {
    QTest::addColumn<QString>("text");
    // Because -1 stands for "not a number", no row may expect it as a real result; "-0.1" would be
    // such a text.
    QTest::addColumn<long long>("tenths"); // -1: not a number

    QTest::newRow("2.4") << QStringLiteral("2.4") << 24LL;
    QTest::newRow("2.44 rounds down") << QStringLiteral("2.44") << 24LL;
    QTest::newRow("2.449 rounds down") << QStringLiteral("2.449") << 24LL;
    QTest::newRow("2.45 rounds up on its digits") << QStringLiteral("2.45") << 25LL;
    QTest::newRow("0.15 rounds up on its digits") << QStringLiteral("0.15") << 2LL;
    QTest::newRow("2.46") << QStringLiteral("2.46") << 25LL;
    QTest::newRow("whole number") << QStringLiteral("3") << 30LL;
    QTest::newRow("spaces around") << QStringLiteral("  2.5 ") << 25LL;
    QTest::newRow("no whole part") << QStringLiteral(".5") << 5LL;
    QTest::newRow("no fraction digits") << QStringLiteral("2.") << 20LL;
    QTest::newRow("leading zeros") << QStringLiteral("002.50") << 25LL;
    QTest::newRow("negative rounds away from zero") << QStringLiteral("-2.45") << -25LL;
    QTest::newRow("plus sign") << QStringLiteral("+3") << 30LL;
    QTest::newRow("empty") << QString() << -1LL;
    QTest::newRow("a word") << QStringLiteral("版本") << -1LL;
    QTest::newRow("two points") << QStringLiteral("2.4.1") << -1LL;
    QTest::newRow("comma") << QStringLiteral("2,5") << -1LL;
    QTest::newRow("sign alone") << QStringLiteral("-") << -1LL;
    QTest::newRow("point alone") << QStringLiteral(".") << -1LL;
    QTest::newRow("space inside") << QStringLiteral("2 .5") << -1LL;
    QTest::newRow("line break is no blank") << QStringLiteral("2.5\r\n") << -1LL;
}

void TestStartUp::versionRoundedToTenths() {
    QFETCH(QString, text);
    QFETCH(long long, tenths);
    // An empty optional becomes the -1 of the table, so both outcomes fit one comparison.
    QCOMPARE(VersionTenths(text).value_or(-1), tenths);
}

// The rows count on a program version of 2.4, that is 24 tenths. "2.44" also rounds to 24 and is
// not newer, while "2.46" rounds to 25 and is. Raising the program version means revising them.
void TestStartUp::newerVersionOffersTheDownload_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("offered");
    QTest::newRow("same") << QStringLiteral("2.4") << false;
    QTest::newRow("2.44 is 2.4") << QStringLiteral("2.44") << false;
    QTest::newRow("2.46 is 2.5") << QStringLiteral("2.46") << true;
    QTest::newRow("3") << QStringLiteral("3") << true;
    QTest::newRow("older") << QStringLiteral("1.9") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("a word") << QStringLiteral("new") << false;
    // Far beyond the range of a 64-bit integer, and still to be treated as newer: it must neither
    // wrap around nor count as unreadable.
    QTest::newRow("huge") << QStringLiteral("99999999999999999999999") << true;
}

void TestStartUp::newerVersionOffersTheDownload() {
    QFETCH(QString, version);
    QFETCH(bool, offered);
    // Set on the first server alone, which is the primary here, as the check of PrimaryServerBase
    // confirms.
    first_->version = version;
    QVERIFY(StartUp(*session_, *window_)); // Cancel: start-up goes on
    QCOMPARE(prompts(), offered ? QStringList{UpdatePrompt} : QStringList{});
    // Declining must not open the download page.
    QCOMPARE(opened_.urls, QList<QUrl>{});
    QCOMPARE(session_->state.PrimaryServerBase, first_->base());
    QVERIFY(!session_->state.InstallationId.isEmpty());
    QVERIFY(window_->controls().Command7->isEnabled());
}

void TestStartUp::acceptedOfferEndsBeforeAnythingElse() {
    first_->version = QStringLiteral("2.5");
    messages_.answer = MessageAnswer::Ok;
    // False tells the caller to stop. In the other tests, where the offer is declined or absent,
    // StartUp returns true.
    QVERIFY(!StartUp(*session_, *window_));
    QCOMPARE(prompts(), QStringList{UpdatePrompt});
    QCOMPARE(opened_.urls, QList<QUrl>{QUrl(config::DownloadPageUrl())});
    // Nothing after the offer ran: no identifier, the window neither idle nor shown.
    QCOMPARE(session_->state.InstallationId, QString());
    // Still locked by the SetBusy call in init, which shows that StartUp returned before making
    // the window idle.
    QVERIFY(!window_->controls().Command7->isEnabled());
    QVERIFY(!window_->isVisible());
}

void TestStartUp::installationIdIsStableHexWithoutTheRawIdentity() {
    const QString id = MakeInstallationId();
    QCOMPARE(MakeInstallationId(), id);
    // Exactly 64 lower-case hex digits, the text form of 32 bytes.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(id).hasMatch(),
             qPrintable(id));
    const QByteArray machine = QSysInfo::machineUniqueId();
#ifdef Q_OS_WIN
    // What Windows gives, the MachineGuid of its registry, is hashed as it comes: 36
    // characters, hex digits in groups of 8-4-4-4-12.
    QVERIFY2(
        QRegularExpression(QStringLiteral("^[0-9a-fA-F]{8}(-[0-9a-fA-F]{4}){3}-[0-9a-fA-F]{12}$"))
            .match(QString::fromLatin1(machine))
            .hasMatch(),
        machine.constData());
#endif
    // The system may give no identity at all. The check is skipped then, because every string
    // contains the empty one and the assertions would fail.
    if (!machine.isEmpty()) {
        QVERIFY(!id.contains(QString::fromLatin1(machine)));
        // The plain search would miss an identity that was merely written out in hex, "a1" as
        // "6131" for example, so that form is looked for too.
        QVERIFY(!id.contains(QString::fromLatin1(machine.toHex())));
    }
}

QTEST_MAIN(TestStartUp)
#include "test_start_up.moc"

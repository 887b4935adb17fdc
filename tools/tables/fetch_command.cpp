#include "tools/tables/fetch_command.h"

#include "tools/tables/app_credentials.h"
#include "tools/tables/console.h"
#include "tools/tables/tree_fetch.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace limu::tools {

namespace {

bool StderrIsTerminal() {
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

QString ProgressLine(const FetchProgress& progress) {
    QString left = QStringLiteral("?");
    if (progress.secondsLeft >= 0) {
        left = QStringLiteral("%1:%2")
                   .arg(progress.secondsLeft / 60)
                   .arg(progress.secondsLeft % 60, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1/%2 parents, %3 calls this run, %4 calls/s, about %5 left, %6 bans, "
                          "%7 retries")
        .arg(progress.answeredParents)
        .arg(progress.knownParents)
        .arg(progress.callsThisRun)
        .arg(progress.callsPerSecond, 0, 'f', 1)
        .arg(left)
        .arg(progress.banWaits)
        .arg(progress.retries);
}

bool PositiveNumber(const QString& text, double* value) {
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok && *value > 0;
}

} // namespace

int RunFetchCommand(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Walks the category tree through the open platform's taobao.itemcats.get, one call for\n"
        "each parent, into an export (cid,parent_cid,'name',is_parent,status, ascending by cid)\n"
        "that build reads. An interrupted walk resumes from its checkpoint."));
    parser.addHelpOption();
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("The export to write."),
                                 QStringLiteral("file"));
    const QCommandLineOption credentials(
        QStringLiteral("credentials"),
        QStringLiteral("File with app_key=… and app_secret=… lines, readable by you alone."),
        QStringLiteral("file"));
    const QCommandLineOption gateway(
        QStringLiteral("gateway"),
        QStringLiteral("The platform's address (default %1).").arg(QLatin1String(DefaultGateway)),
        QStringLiteral("url"), QString::fromLatin1(DefaultGateway));
    const QCommandLineOption signMethod(QStringLiteral("sign-method"),
                                        QStringLiteral("md5 (default) or hmac."),
                                        QStringLiteral("method"), QStringLiteral("md5"));
    const QCommandLineOption rate(QStringLiteral("rate"),
                                  QStringLiteral("Calls per second at most (default 5)."),
                                  QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption parallel(QStringLiteral("parallel"),
                                      QStringLiteral("Calls under way at once (default 2)."),
                                      QStringLiteral("n"), QStringLiteral("2"));
    const QCommandLineOption checkpoint(
        QStringLiteral("checkpoint"),
        QStringLiteral("The walk's checkpoint (default <out>.checkpoint); removed once the\n"
                       "export is written."),
        QStringLiteral("file"));
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("Seconds of silence after which a call counts as failed (default 30)."),
        QStringLiteral("s"), QStringLiteral("30"));
    const QCommandLineOption attempts(
        QStringLiteral("attempts"),
        QStringLiteral("Attempts for one parent before the walk stops (default 5)."),
        QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption retryWait(
        QStringLiteral("retry-wait"),
        QStringLiteral("Seconds before the second attempt, doubling after (default 2)."),
        QStringLiteral("s"), QStringLiteral("2"));
    parser.addOptions({out, credentials, gateway, signMethod, rate, parallel, checkpoint, timeout,
                       attempts, retryWait});
    parser.process(arguments);

    if (!parser.isSet(out) || !parser.isSet(credentials) ||
        !parser.positionalArguments().isEmpty()) {
        Err() << "limu-tables fetch: give --out <file> and --credentials <file>\n";
        return 2;
    }
    FetchSettings settings;
    double rateValue = 0, parallelValue = 0, timeoutValue = 0, attemptsValue = 0, waitValue = 0;
    if (!PositiveNumber(parser.value(rate), &rateValue) ||
        !PositiveNumber(parser.value(parallel), &parallelValue) ||
        !PositiveNumber(parser.value(timeout), &timeoutValue) ||
        !PositiveNumber(parser.value(attempts), &attemptsValue) ||
        !PositiveNumber(parser.value(retryWait), &waitValue)) {
        Err() << "limu-tables fetch: --rate, --parallel, --timeout, --attempts and --retry-wait "
                 "take numbers above 0\n";
        return 2;
    }
    const QString method = parser.value(signMethod);
    if (method != QLatin1String("md5") && method != QLatin1String("hmac")) {
        Err() << "limu-tables fetch: --sign-method takes md5 or hmac\n";
        return 2;
    }
    const AppCredentials app = ReadAppCredentials(parser.value(credentials));
    if (!app.error.isEmpty()) {
        Err() << "limu-tables fetch: " << app.error << "\n";
        return 1;
    }
    settings.gateway = parser.value(gateway);
    settings.appKey = app.appKey;
    settings.secret = app.secret;
    settings.signMethod = method == QLatin1String("md5") ? SignMethod::Md5 : SignMethod::Hmac;
    settings.callsPerSecond = rateValue;
    settings.parallel = int(parallelValue);
    settings.timeoutMs = int(timeoutValue * 1000);
    settings.attempts = int(attemptsValue);
    settings.retryWaitMs = int(waitValue * 1000);
    settings.journalPath = parser.isSet(checkpoint)
                               ? parser.value(checkpoint)
                               : parser.value(out) + QStringLiteral(".checkpoint");

    Clock clock;
    TreeFetch fetch(settings, clock);
    const bool terminal = StderrIsTerminal();
    qint64 lastShownMs = -1;
    QElapsedTimer shown;
    shown.start();
    QObject::connect(&fetch, &TreeFetch::progressed, [&](const FetchProgress& progress) {
        // A terminal sees one line kept current; a log gets a line every ten seconds.
        if (terminal) {
            if (shown.elapsed() - lastShownMs < 200)
                return;
            Err() << "\r" << ProgressLine(progress) << "\x1b[K";
        } else {
            if (lastShownMs >= 0 && shown.elapsed() - lastShownMs < 10000)
                return;
            Err() << ProgressLine(progress) << "\n";
        }
        Err().flush();
        lastShownMs = shown.elapsed();
    });
    QEventLoop loop;
    QObject::connect(&fetch, &TreeFetch::finished, &loop, &QEventLoop::quit);
    fetch.start();
    loop.exec();
    const FetchOutcome& outcome = fetch.outcome();
    if (terminal)
        Err() << "\r" << ProgressLine(outcome.progress) << "\x1b[K\n";
    if (outcome.resumedParents > 0) {
        Err() << "limu-tables fetch: resumed " << settings.journalPath << ", "
              << outcome.resumedParents << " parents answered by an earlier run\n";
    }
    if (!outcome.done) {
        Err() << "limu-tables fetch: " << outcome.error << "\n"
              << "limu-tables fetch: the " << outcome.progress.answeredParents
              << " parents answered are kept in " << settings.journalPath
              << "; run the same command again to go on\n";
        // A tree that is not one may be two days' trees in one walk.
        if (outcome.resumedParents > 0 && !outcome.treeBroken.isEmpty()) {
            Err() << "limu-tables fetch: the tree may have changed since the earlier run; remove "
                  << settings.journalPath << " to walk it afresh\n";
        }
        return 1;
    }
    const ExportText text = WriteExportText(outcome.categories);
    if (!text.error.isEmpty()) {
        Err() << "limu-tables fetch: " << text.error << "\n";
        return 1;
    }
    QSaveFile file(parser.value(out));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.text) != text.text.size() ||
        !file.commit()) {
        Err() << "limu-tables fetch: " << file.fileName() << ": " << file.errorString() << "\n";
        return 1;
    }
    QFile::remove(settings.journalPath);
    int leaves = 0, deleted = 0;
    for (const Category& category : outcome.categories) {
        leaves += category.isParent ? 0 : 1;
        deleted += category.deleted ? 1 : 0;
    }
    QTextStream(stdout) << "categories " << outcome.categories.size() << ", leaves " << leaves
                        << ", deleted " << deleted << "; parents "
                        << outcome.progress.answeredParents << " (" << outcome.resumedParents
                        << " from the checkpoint), calls this run " << outcome.progress.callsThisRun
                        << ", ban waits " << outcome.progress.banWaits << ", retries "
                        << outcome.progress.retries << ", " << outcome.ms / 1000.0 << " s\n";
    return 0;
}

} // namespace limu::tools

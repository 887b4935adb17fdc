#include "tools/dataserver/http_answer.h"

#include "tools/common/gzip.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QTimeZone>

namespace limu::tools {

namespace {

const QString DateFormat = QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'");

// Answers are compressed once per content and kept: a middle level costs little more time
// than the fastest and gains most of the best one's size.
constexpr int GzipLevel = 6;

QByteArrayView Trimmed(QByteArrayView text) {
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

// Weak comparison, as If-None-Match asks: W/ is ignored, and either form of the body (plain or
// gzip) matches, both being the same content.
bool TagListMatches(QByteArrayView list, const QByteArray& tag) {
    if (Trimmed(list) == "*")
        return true;
    for (QByteArrayView item : QByteArray(list.data(), list.size()).split(',')) {
        item = Trimmed(item);
        if (item.startsWith("W/"))
            item = item.sliced(2);
        if (item == '"' + tag + '"' || item == '"' + tag + "-gz\"")
            return true;
    }
    return false;
}

} // namespace

void AddValidators(DataAnswer* answer, const QDateTime& lastModified) {
    answer->tag = QCryptographicHash::hash(answer->body, QCryptographicHash::Sha1).toHex().left(20);
    answer->lastModified = lastModified.toUTC();
    const QByteArray gzipped = Gzip(answer->body, GzipLevel);
    answer->gzipped =
        !gzipped.isEmpty() && gzipped.size() < answer->body.size() ? gzipped : QByteArray();
}

bool AcceptsGzip(QByteArrayView acceptEncoding) {
    bool star = false;
    bool gzip = false;
    bool gzipRefused = false;
    for (QByteArrayView item :
         QByteArray(acceptEncoding.data(), acceptEncoding.size()).split(',')) {
        const qsizetype semicolon = item.indexOf(';');
        const QByteArrayView coding = Trimmed(semicolon < 0 ? item : item.first(semicolon));
        bool refused = false;
        if (semicolon >= 0) {
            const QByteArrayView parameter = Trimmed(item.sliced(semicolon + 1));
            if (parameter.startsWith("q=") || parameter.startsWith("Q="))
                refused = parameter.sliced(2).toDouble() <= 0;
        }
        if (coding.compare("gzip", Qt::CaseInsensitive) == 0 ||
            coding.compare("x-gzip", Qt::CaseInsensitive) == 0) {
            gzip = !refused;
            gzipRefused = refused;
        } else if (coding == "*") {
            star = !refused;
        }
    }
    return gzip || (star && !gzipRefused);
}

QByteArray HttpDate(const QDateTime& time) {
    return QLocale::c().toString(time.toUTC(), DateFormat).toLatin1();
}

QDateTime ParseHttpDate(QByteArrayView text) {
    QDateTime time = QLocale::c().toDateTime(QString::fromLatin1(Trimmed(text)), DateFormat);
    if (!time.isValid())
        return {};
    time.setTimeZone(QTimeZone::utc());
    return time;
}

HttpResponse Negotiate(const RequestHead& request, const DataAnswer& answer) {
    HttpResponse response;
    response.status = answer.status;
    response.sendBody = request.method != "HEAD";
    response.headers.append(HeaderField("Content-Type", answer.contentType));
    response.headers.append(HeaderField("Cache-Control", "no-cache"));
    const bool gzip = !answer.gzipped.isEmpty() && AcceptsGzip(request.header("Accept-Encoding"));
    response.body = gzip ? answer.gzipped : answer.body;
    if (!answer.gzipped.isEmpty())
        response.headers.append(HeaderField("Vary", "Accept-Encoding"));
    if (gzip)
        response.headers.append(HeaderField("Content-Encoding", "gzip"));
    if (answer.status != 200 || answer.tag.isEmpty())
        return response;
    response.headers.append(HeaderField("ETag", '"' + answer.tag + (gzip ? "-gz\"" : "\"")));
    const QDateTime modified = answer.lastModified;
    if (modified.isValid())
        response.headers.append(HeaderField("Last-Modified", HttpDate(modified)));
    const QByteArray noneMatch = request.header("If-None-Match");
    bool unchanged = false;
    if (!noneMatch.isNull()) {
        unchanged = TagListMatches(noneMatch, answer.tag);
    } else if (modified.isValid()) {
        const QDateTime since = ParseHttpDate(request.header("If-Modified-Since"));
        // HTTP dates count whole seconds.
        unchanged = since.isValid() && modified.toSecsSinceEpoch() <= since.toSecsSinceEpoch();
    }
    if (unchanged) {
        response.status = 304;
        response.body.clear();
        response.headers.removeFirst(); // no Content-Type without a body
    }
    return response;
}

} // namespace limu::tools

#include "tools/dataserver/http_head.h"

namespace limu::tools {

namespace {

bool IsTokenChar(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool IsToken(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!IsTokenChar(c))
            return false;
    }
    return true;
}

// Visible ASCII without "#": a fragment is never sent.
bool IsTarget(QByteArrayView text) {
    if (!text.startsWith('/'))
        return false;
    for (char c : text) {
        if (c < 0x21 || c > 0x7E || c == '#')
            return false;
    }
    return true;
}

bool IsFieldValue(QByteArrayView text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7F)
            return false;
    }
    return true;
}

QByteArrayView TrimBlanks(QByteArrayView text) {
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

bool IsDecimal(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

HeadParse Refused(int status) {
    HeadParse parse;
    parse.state = HeadParse::Refused;
    parse.status = status;
    return parse;
}

// A CR not followed by LF, or an LF not preceded by CR, in text: the line ends are ambiguous.
bool HasBareLineEnd(QByteArrayView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return true;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] != '\n')
            return true;
    }
    return false;
}

QList<QByteArrayView> SplitParts(QByteArrayView text, char separator) {
    QList<QByteArrayView> parts;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(separator); at >= 0; at = text.indexOf(separator, from)) {
        parts.append(text.sliced(from, at - from));
        from = at + 1;
    }
    parts.append(text.sliced(from));
    return parts;
}

bool HasToken(QByteArrayView list, QByteArrayView token) {
    for (QByteArrayView item : SplitParts(list, ',')) {
        if (TrimBlanks(item).compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The request line: method, target and version, into request; 0 when it may be served, else the
// status that refuses it.
int ReadRequestLine(QByteArrayView line, const HeadLimits& limits, RequestHead& request,
                    bool& http11) {
    const QList<QByteArrayView> words = SplitParts(line, ' ');
    if (words.size() != 3 || !IsToken(words[0]))
        return 400;
    request.method = words[0].toByteArray();
    request.target = words[1].toByteArray();
    const QByteArrayView version = words[2];
    if (request.target.size() > limits.maxTargetBytes)
        return 414;
    if (!IsTarget(request.target))
        return 400;
    http11 = version == "HTTP/1.1";
    if (!http11 && version != "HTTP/1.0") {
        const bool wellFormed = version.size() == 8 && version.startsWith("HTTP/") &&
                                version[6] == '.' && IsDecimal(version.sliced(5, 1)) &&
                                IsDecimal(version.sliced(7, 1));
        return wellFormed ? 505 : 400;
    }
    const qsizetype question = request.target.indexOf('?');
    request.path = question < 0 ? request.target : request.target.left(question);
    request.query = question < 0 ? QByteArray() : request.target.mid(question + 1);
    return 0;
}

// The header lines of fields (each ended by CR LF), into request; 0 when they frame the request
// unambiguously and it carries no body, else the status that refuses it.
int ReadHeaderFields(QByteArrayView fields, bool http11, RequestHead& request) {
    int hosts = 0;
    int lengths = 0;
    bool chunked = false;
    bool body = false;
    QByteArray connection;
    for (qsizetype at = 0; at < fields.size();) {
        const qsizetype next = fields.indexOf("\r\n", at);
        const QByteArrayView line = fields.sliced(at, next - at);
        at = next + 2;
        const qsizetype colon = line.indexOf(':');
        // A line that opens with a blank continues the one before: refused, as is a blank
        // between the name and the colon.
        if (colon <= 0 || !IsToken(line.first(colon)))
            return 400;
        const QByteArrayView name = line.first(colon);
        const QByteArrayView value = TrimBlanks(line.sliced(colon + 1));
        if (!IsFieldValue(value))
            return 400;
        request.headers.append({name.toByteArray(), value.toByteArray()});
        if (name.compare("Host", Qt::CaseInsensitive) == 0) {
            ++hosts;
        } else if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            ++lengths;
            if (!IsDecimal(value))
                return 400;
            body = body || value.toLongLong() > 0;
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            chunked = true;
        } else if (name.compare("Connection", Qt::CaseInsensitive) == 0) {
            connection += value.toByteArray() + ',';
        }
    }
    if (lengths > 1 || (lengths == 1 && chunked) || hosts > 1 || (http11 && hosts == 0))
        return 400;
    if (request.method != "GET" && request.method != "HEAD")
        return 405;
    if (body || chunked)
        return 413;
    request.keepAlive =
        http11 ? !HasToken(connection, "close") : HasToken(connection, "keep-alive");
    return 0;
}

} // namespace

QByteArray RequestHead::header(QByteArrayView name) const {
    for (const auto& field : headers) {
        if (QByteArrayView(field.first).compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return {};
}

HeadParse ParseRequestHead(QByteArrayView buffer, const HeadLimits& limits) {
    qsizetype start = 0;
    while (buffer.sliced(start).startsWith("\r\n"))
        start += 2;
    const QByteArrayView rest = buffer.sliced(start);
    const qsizetype end = rest.indexOf("\r\n\r\n");
    // The head with the line end of its last line, without the blank line.
    const QByteArrayView head =
        end < 0 ? rest.first(qMin(rest.size(), limits.maxHeadBytes)) : rest.first(end + 2);
    if (HasBareLineEnd(head))
        return Refused(400);
    const qsizetype lineEnd = head.indexOf("\r\n");
    const qsizetype requestLineLimit = limits.maxTargetBytes + 32; // method and version
    if ((lineEnd < 0 && head.size() > requestLineLimit) || lineEnd > requestLineLimit)
        return Refused(414);
    if (end < 0 || start + end + 4 > limits.maxHeadBytes)
        return buffer.size() >= limits.maxHeadBytes ? Refused(431) : HeadParse{};

    HeadParse parse;
    bool http11 = false;
    int status = ReadRequestLine(head.first(lineEnd), limits, parse.head, http11);
    if (status == 0)
        status = ReadHeaderFields(head.sliced(lineEnd + 2), http11, parse.head);
    if (status != 0) {
        HeadParse refused = Refused(status);
        refused.head.method = parse.head.method; // a refused HEAD is answered without a body
        return refused;
    }
    parse.state = HeadParse::Complete;
    parse.length = start + end + 4;
    return parse;
}

} // namespace limu::tools

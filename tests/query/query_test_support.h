#pragma once

// Fixtures of the category query's tests: category tables written with the program's own
// encoder, rule bodies, item and category pages, and a loopback data server that answers as
// the maker's server does (GBK) and counts every request by path.

#include "app/session.h"
#include "net/clock.h"
#include "query/table_format.h"
#include "query/table_text.h"
#include "tests/support/test_http_server.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <vector>

namespace limu::test {

// Whether a code unit comes back as itself through a GBK table file.
inline bool GbkStorable(char16_t unit) {
    static const std::vector<bool> storable = [] {
        std::vector<bool> units(0x10000, false);
        for (int u = 1; u < 0x10000; ++u) {
            if (u >= 0xD800 && u < 0xE000)
                continue; // a lone surrogate has no form of its own
            const QChar c(static_cast<char16_t>(u));
            // Fresh converters each time: a converter that met an unmappable unit keeps state.
            QStringEncoder encoder("GBK");
            QStringDecoder decoder("GBK");
            const QString back = decoder.decode(encoder.encode(QStringView(&c, 1)));
            units[u] = back.size() == 1 && back[0] == c;
        }
        return units;
    }();
    return storable[unit];
}

inline bool HasGbkForm(const QString& text) {
    for (const QChar c : text) {
        if (!GbkStorable(c.unicode()))
            return false;
    }
    return true;
}

inline QString EncodeForTable(const QString& plain, TableTextKind kind) {
    const EncodedText encoded = EncodeTableText(plain, kind, GbkStorable);
    if (!encoded.ok)
        qFatal("fixture text has no form in a GBK table: %s", qUtf8Printable(plain));
    return encoded.text;
}

struct PrefixEntry {
    QString key;
    QString prefix; // plain, levels marked with "^"
};

struct LeafEntry {
    QString id;
    QString prefixKey;
    QString leaf; // plain
};

// "splm1", then a record per entry; a closing record start ends the last one.
inline QString PrefixTableText(const QList<PrefixEntry>& entries) {
    QString text = table_format::PrefixTableMarker;
    for (const PrefixEntry& entry : entries) {
        text += QChar(table_format::PrefixKeyStart) + entry.key +
                QChar(table_format::PrefixKeyEnd) +
                EncodeForTable(entry.prefix, TableTextKind::Prefix);
    }
    return text + QChar(table_format::PrefixKeyStart);
}

// "splm2", then a record per entry; lastEnded false leaves the last record without the
// separator that would end it.
inline QString LeafPartText(const QList<LeafEntry>& entries, bool lastEnded = true) {
    const QChar separator(table_format::RecordSeparator);
    QString text = table_format::LeafTableMarker;
    for (const LeafEntry& entry : entries) {
        text += separator + entry.id + QChar(table_format::IdEnd) +
                QChar(table_format::PrefixKeyStart) + entry.prefixKey +
                QChar(table_format::PrefixKeyEnd) + EncodeForTable(entry.leaf, TableTextKind::Leaf);
    }
    return lastEnded ? text + separator : text;
}

// A rule response: the pairs in slot order after a first pair that carries "get_lm2".
inline QString RuleBody(const QMap<int, QString>& values) {
    QString body = QStringLiteral("get_lm2#99#");
    for (auto it = values.begin(); it != values.end(); ++it)
        body += it.value() + QLatin1Char('#') + QString::number(it.key()) + QLatin1Char('#');
    return body;
}

// Rules that fit the fixture pages below. categoryPageAddress is slot 18: the category page
// address up to the id.
inline QMap<int, QString> FixtureRules(const QString& categoryPageAddress) {
    return {
        {0, QStringLiteral("g_config")},
        {1, QStringLiteral(" cid : '")},
        {2, QStringLiteral("'")},
        {3, QStringLiteral("categoryId:")},
        {5, QStringLiteral(",")},
        {9, QStringLiteral("<title>")},
        {11, QStringLiteral("</title>")},
        {15, QStringLiteral("-淘宝网")},
        {16, QStringLiteral("-tmall.com天猫")},
        {18, categoryPageAddress},
        {19, QStringLiteral("<div class=\"path\">")},
        {21, QStringLiteral("</div>")},
        {22, QStringLiteral("<p>")},
        {23, QStringLiteral("类目路径：")},
        {24, QStringLiteral("</p>")},
        {25, QStringLiteral("\"itemId\": \"")},
        {27, QStringLiteral("\"")},
        {28, QStringLiteral("类目已冻结")},
    };
}

// A desktop marketplace page: "rcid" stands before "cid", as on the real pages.
inline QString DesktopItemPage(const QString& categoryId, const QString& title) {
    return QStringLiteral("<html><head><title>") + title +
           QStringLiteral("-淘宝网</title></head><body><script>var g_config = { rcid : '50074001',"
                          " cid : '") +
           categoryId + QStringLiteral("', };</script></body></html>");
}

// A desktop mall page: the id unquoted in the page config.
inline QString MallItemPage(const QString& categoryId, const QString& title) {
    return QStringLiteral("<html><head><title>") + title +
           QStringLiteral("-tmall.com天猫</title></head><body><script>TShop.Setup({ "
                          "categoryId:") +
           categoryId + QStringLiteral(", rootCatId:16 });</script></body></html>");
}

inline QString MobileItemPage(const QString& itemId) {
    return QStringLiteral("<html><body><script>var data = { \"itemId\": \"") + itemId +
           QStringLiteral("\", \"categoryId\": \"50010167\" };</script></body></html>");
}

// A category page with the path in the first cut's place ("path") or the second's ("line").
inline QString CategoryPage(const QString& path, const QString& place = QStringLiteral("path")) {
    if (place == QLatin1String("line"))
        return QStringLiteral("<html><body><p>类目路径：") + path +
               QStringLiteral("</p></body></html>");
    return QStringLiteral("<html><body><div class=\"path\">") + path +
           QStringLiteral("</div></body></html>");
}

// The maker's data server on 127.0.0.1: probe, version file, rules, the five tables and the
// report endpoint, each answering from the field of the same name at the time of the request.
class DataServerFixture {
public:
    DataServerFixture() {
        const auto gbk = [](const QString* text) {
            return [text](const HttpRequest&) { return HttpResponse::gbk(*text); };
        };
        server.route("/plsplm/g_splm20.asp", gbk(&probeAnswer));
        server.route("/plsplm/s_ver.txt", gbk(&version));
        server.route("/plsplm/get_lm2.asp", gbk(&rules));
        server.route(TablePath(table_format::PrefixTableFile), gbk(&prefixTable));
        for (int part = 0; part < table_format::LeafTablePartCount; ++part)
            server.route(TablePath(table_format::LeafTablePartFiles[part]), gbk(&leafParts[part]));
        server.route("/errlm.asp", gbk(&reportAnswer));
    }

    bool listen() { return server.listen(); }
    QString base() const { return server.base(); }

    static QByteArray TablePath(QLatin1String file) { return QByteArray("/plsplm/") + file.data(); }
    static QByteArray LeafPath(int part) { // part 1 to 4
        return TablePath(table_format::LeafTablePartFiles[part - 1]);
    }
    int tableFetches() const {
        int count = server.count(TablePath(table_format::PrefixTableFile));
        for (int part = 1; part <= table_format::LeafTablePartCount; ++part)
            count += server.count(LeafPath(part));
        return count;
    }

    TestHttpServer server;
    QString probeAnswer = QStringLiteral("g_splm20 splm ok");
    QString version = QStringLiteral("2.4");
    QString rules;
    QString prefixTable;
    QString leafParts[table_format::LeafTablePartCount];
    QString reportAnswer = QStringLiteral("提交成功");
};

// The shared reference data: LIMU_SHARED_DATA, else the folder beside the repository.
inline QString SharedDataFolder() {
    const QString fromEnvironment = qEnvironmentVariable("LIMU_SHARED_DATA");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
#ifdef LIMU_SOURCE_DIR
    return QString::fromUtf8(LIMU_SOURCE_DIR) + QStringLiteral("/../shared/data");
#else
    return QStringLiteral("../shared/data");
#endif
}

struct TreeLeaf {
    QString id;
    QStringList levels; // top level first
};

// The leaves of the category export, one category a line: "cid,parent_cid,'name',is_parent".
inline QList<TreeLeaf> ReadTreeLeaves(const QString& text) {
    struct Node {
        QString parent;
        QString name;
        bool isParent = false;
    };
    QHash<QString, Node> nodes;
    QStringList order;
    for (const QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype first = line.indexOf(u',');
        const qsizetype second = line.indexOf(u',', first + 1);
        const qsizetype last = line.lastIndexOf(u',');
        if (first < 0 || second < 0 || last <= second + 2)
            continue;
        const QString id = line.left(first).toString();
        const QStringView flag = line.mid(last + 1);
        nodes.insert(id, Node{line.mid(first + 1, second - first - 1).toString(),
                              line.mid(second + 2, last - second - 3).toString(),
                              flag.startsWith(u'1')});
        order.append(id);
    }
    QList<TreeLeaf> leaves;
    for (const QString& id : order) {
        if (nodes[id].isParent)
            continue;
        TreeLeaf leaf{id, {}};
        for (QString at = id; nodes.contains(at) && leaf.levels.size() < 10; at = nodes[at].parent)
            leaf.levels.prepend(nodes[at].name);
        leaves.append(leaf);
    }
    return leaves;
}

// Makes every wait for a request to path end a moment after the request arrives: the clock
// is moved to just before the boundary that ends a limit of `limit` units. Waits on a server
// that never answers then cost a fraction of a second.
inline void ShortenWaits(Session& session, TestHttpServer& server, const QByteArray& path,
                         ClockUnit unit = ClockUnit::Minute, int limit = 1) {
    QObject::connect(&server, &TestHttpServer::requestReceived, &server,
                     [&session, path, unit, limit](const HttpRequest& request) {
                         if (request.path != path)
                             return;
                         const QDateTime now = session.clock.now();
                         const qint64 unitMs = unit == ClockUnit::Minute ? 60000 : 1000;
                         const qint64 ms =
                             MsToNextBoundary(now, unit) + (limit - 1) * unitMs - 200;
                         if (ms > 100)
                             session.clock.setNow(now.addMSecs(ms));
                     });
}

} // namespace limu::test

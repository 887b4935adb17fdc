#pragma once

#include "base/status.h"
#include "bench/link_proxy.h"
#include "bench/link_timing.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <ctime>
#include <memory>

namespace limu::bench {

class ItemPageServer;

// An item of the marketplace stand-in.
struct Item {
    quint64 id = 0;
    QString categoryId;
    QString path; // what the program should show for it
    int part = 0; // the LeafTable part that holds its category, 0 to 3
};

// The fronts of the proxy.
inline const QByteArray DataFront = QByteArrayLiteral("data");
inline const QByteArray PageFront = QByteArrayLiteral("pages");

// Everything the link benchmark runs against, set up once: the five tables of the whole
// category tree built by limu-tables, limu-dataserver serving them, item pages on a
// marketplace stand-in, and the proxy in front of both servers; the page server and the proxy
// run in a thread of their own, so that the program's work never holds up the link.
class LinkSite {
public:
    LinkSite();
    ~LinkSite();
    LinkSite(const LinkSite&) = delete;
    LinkSite& operator=(const LinkSite&) = delete;

    // False with a message when something could not be set up.
    Status start();

    // Addresses through the link's proxy or straight at the servers.
    QString dataServerBase(bool throughLink) const;
    QString itemAddress(const Item& item, bool throughLink) const;
    QByteArray itemTarget(const Item& item) const; // "/item.htm?id=…"

    const QList<Item>& queryItems() const { return queryItems_; } // part 1 twice, part 4 twice
    const QList<Item>& batchItems() const { return batchItems_; } // 200, over all four parts
    QString treeSource() const { return treeSource_; }
    QString pageSummary() const { return pageSummary_; }

    LinkProxy& proxy() { return *proxy_; }
    void setShape(const LinkShape& shape);
    qint64 linkThreadCpuNs() const; // CPU time of the thread the proxy runs in

private:
    Status buildTables();
    Status startDataServer();
    Status startLink();

    QTemporaryDir work_;
    QProcess dataServer_;
    quint16 dataServerPort_ = 0;
    QList<Item> queryItems_;
    QList<Item> batchItems_;
    QString treeSource_;
    QString pageSummary_;

    QThread linkThread_;
    QObject* linkHome_ = nullptr; // lives in linkThread_; parent of the proxy and page server
    LinkProxy* proxy_ = nullptr;
    ItemPageServer* pageServer_ = nullptr;
    quint16 pageServerPort_ = 0;
    quint16 dataFrontPort_ = 0;
    quint16 pageFrontPort_ = 0;
    clockid_t linkThreadClock_ = 0;
};

} // namespace limu::bench

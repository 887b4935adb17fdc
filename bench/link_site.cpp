#include "bench/link_site.h"

#include "bench/bench_tables.h"
#include "bench/item_page_server.h"
#include "bench/item_pages.h"
#include "tools/common/gzip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpServer>
#include <pthread.h>

namespace limu::bench {

namespace {

constexpr int BatchItems = 200;
constexpr qsizetype KiB = 1024;
constexpr qsizetype SmallestPage = 50 * KiB;
constexpr qsizetype LargestPage = 300 * KiB;

// Runs one of the project's tools to its end; what it printed when it fails.
Status RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
        process.exitCode() == 0)
        return {};
    return {QStringLiteral("%1 failed: %2")
                .arg(QFileInfo(program).fileName(), QString::fromUtf8(process.readAll()))};
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Two items whose categories lie in the part, at a third and two thirds of its records.
QList<Item> ItemsInPart(int part, quint64 firstId) {
    QList<Item> inPart;
    for (const auto& record : Tables().records) {
        if (record.part == part)
            inPart.append({0, record.id, record.path, record.part});
    }
    Item first = inPart.value(inPart.size() / 3);
    Item second = inPart.value(inPart.size() * 2 / 3);
    first.id = firstId;
    second.id = firstId + 1;
    return {first, second};
}

} // namespace

LinkSite::LinkSite() = default;

LinkSite::~LinkSite() {
    if (linkHome_) {
        QMetaObject::invokeMethod(
            linkHome_, [this] { delete linkHome_; }, Qt::BlockingQueuedConnection);
        linkThread_.quit();
        linkThread_.wait();
    }
    if (dataServer_.state() != QProcess::NotRunning) {
        dataServer_.terminate();
        dataServer_.waitForFinished(5000);
    }
}

Status LinkSite::start() {
    if (!work_.isValid())
        return {QStringLiteral("no temporary folder")};
    for (Status (LinkSite::*step)() :
         {&LinkSite::buildTables, &LinkSite::startDataServer, &LinkSite::startLink}) {
        if (Status done = (this->*step)(); !done.ok())
            return done;
    }
    return {};
}

Status LinkSite::buildTables() {
    // The records say which part holds each category and what path the program must show;
    // the files the data server sends are built by limu-tables from the same export.
    treeSource_ = Tables().source;
    const QString tables = work_.filePath(QStringLiteral("tables"));
    if (Status built =
            RunTool(QStringLiteral(LIMU_TABLES_TOOL),
                    {QStringLiteral("build"), CategoryExportPath(), QStringLiteral("--out"), tables,
                     QStringLiteral("--replace"), QStringLiteral("U+00A0=U+0020")});
        !built.ok())
        return built;

    queryItems_ = ItemsInPart(0, 100000000001) + ItemsInPart(3, 100000000003);
    const auto& records = Tables().records;
    for (int i = 0; i < BatchItems; ++i) {
        const auto& record = records[qsizetype(i) * records.size() / BatchItems];
        batchItems_.append({quint64(100000001000 + i), record.id, record.path, record.part});
    }
    return {};
}

Status LinkSite::startDataServer() {
    const QString site = work_.filePath(QStringLiteral("site"));
    if (!QDir().mkpath(site + QStringLiteral("/plsplm")) ||
        !WriteFile(site + QStringLiteral("/plsplm/rules.conf"), ItemPageRules().toUtf8()) ||
        !WriteFile(site + QStringLiteral("/plsplm/s_ver.txt"), "2.4\n"))
        return {QStringLiteral("cannot write the data folder in %1").arg(work_.path())};
    dataServerPort_ = FreePort();
    dataServer_.start(QStringLiteral(LIMU_SERVER_TOOL),
                      {QStringLiteral("--data"), site, QStringLiteral("--tables"),
                       work_.filePath(QStringLiteral("tables")), QStringLiteral("--db"),
                       work_.filePath(QStringLiteral("reports.sqlite")), QStringLiteral("--port"),
                       QString::number(dataServerPort_)});
    QByteArray printed;
    while (!printed.contains("serving") && dataServer_.waitForReadyRead(10000))
        printed += dataServer_.readAllStandardOutput();
    if (printed.contains("serving"))
        return {};
    return {QStringLiteral("limu-dataserver did not start: %1")
                .arg(QString::fromUtf8(printed + dataServer_.readAllStandardError()))};
}

Status LinkSite::startLink() {
    QHash<QByteArray, ServedPage> pages;
    QRandomGenerator sizes(14);
    qsizetype plainBytes = 0;
    qsizetype gzipBytes = 0;
    for (const Item& item : queryItems_ + batchItems_) {
        const qsizetype size = SmallestPage + qsizetype(sizes.bounded(LargestPage - SmallestPage));
        ServedPage page;
        page.plain = WriteItemPage(item.id, item.categoryId, size).gbk;
        page.gzip = tools::Gzip(page.plain);
        plainBytes += page.plain.size();
        gzipBytes += page.gzip.size();
        pages.insert(itemTarget(item), page);
    }
    const qsizetype count = pages.size();
    pageSummary_ = QStringLiteral("%1 item pages of %2-%3 KB in GBK (mean %4 KB), sent "
                                  "gzip-compressed (mean %5 KB, %6x smaller)")
                       .arg(count)
                       .arg(SmallestPage / KiB)
                       .arg(LargestPage / KiB)
                       .arg(double(plainBytes) / count / KiB, 0, 'f', 0)
                       .arg(double(gzipBytes) / count / KiB, 0, 'f', 0)
                       .arg(double(plainBytes) / double(gzipBytes), 0, 'f', 1);

    linkHome_ = new QObject;
    linkHome_->moveToThread(&linkThread_);
    linkThread_.start();
    bool started = false;
    QMetaObject::invokeMethod(
        linkHome_,
        [&] {
            pthread_getcpuclockid(pthread_self(), &linkThreadClock_);
            pageServer_ = new ItemPageServer(std::move(pages), linkHome_);
            proxy_ = new LinkProxy(linkHome_);
            pageServerPort_ = pageServer_->listen();
            dataFrontPort_ = proxy_->addFront(DataFront, dataServerPort_);
            pageFrontPort_ = proxy_->addFront(PageFront, pageServerPort_);
            started = pageServerPort_ && dataFrontPort_ && pageFrontPort_;
        },
        Qt::BlockingQueuedConnection);
    if (!started)
        return {QStringLiteral("the page server or the proxy cannot listen on 127.0.0.1")};
    return {};
}

QString LinkSite::dataServerBase(bool throughLink) const {
    return QStringLiteral("http://127.0.0.1:%1/")
        .arg(throughLink ? dataFrontPort_ : dataServerPort_);
}

QByteArray LinkSite::itemTarget(const Item& item) const {
    return "/item.htm?id=" + QByteArray::number(item.id);
}

QString LinkSite::itemAddress(const Item& item, bool throughLink) const {
    return QStringLiteral("http://127.0.0.1:%1%2")
        .arg(throughLink ? pageFrontPort_ : pageServerPort_)
        .arg(QString::fromLatin1(itemTarget(item)));
}

void LinkSite::setShape(const LinkShape& shape) {
    QMetaObject::invokeMethod(
        linkHome_, [this, shape] { proxy_->setShape(shape); }, Qt::BlockingQueuedConnection);
}

qint64 LinkSite::linkThreadCpuNs() const {
    timespec time{};
    clock_gettime(linkThreadClock_, &time);
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

} // namespace limu::bench

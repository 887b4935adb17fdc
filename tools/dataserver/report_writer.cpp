/*
 * Runs a ReportStore on a private thread by posting lambdas to worker_, whose event queue keeps
 * reports in the order they came. Results are posted back to this object, so waiting_ is touched
 * on its thread alone and needs no lock; add() must therefore be called there.
 */
#include "tools/dataserver/report_writer.h"

namespace limu::tools {

ReportWriter::ReportWriter(QString location, int maxWaiting, QObject* parent)
    : QObject(parent)
    , worker_(std::make_unique<QObject>())
    , location_(std::move(location))
    , maxWaiting_(maxWaiting) {
    thread_.setObjectName(QStringLiteral("report writer"));
    worker_->moveToThread(&thread_);
    thread_.start();
}

ReportWriter::~ReportWriter() {
    // Queued behind the reports already posted, so those are stored first; the store then closes
    // on the thread that owns its connection.
    QMetaObject::invokeMethod(
        worker_.get(), [this] { store_.reset(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

bool ReportWriter::open(QString* error) {
    bool opened = false;
    // Blocks until the lambda has run, which keeps the captured references valid; calling this
    // from thread_ would deadlock.
    QMetaObject::invokeMethod(
        worker_.get(),
        [this, &opened, error] {
            store_ = std::make_unique<ReportStore>(location_);
            opened = store_->isOpen();
            if (!opened)
                *error = store_->error();
        },
        Qt::BlockingQueuedConnection);
    return opened;
}

bool ReportWriter::add(const Report& report, Done done) {
    if (waiting_ >= maxWaiting_)
        return false;
    ++waiting_;
    QMetaObject::invokeMethod(worker_.get(), [this, report, done = std::move(done)] {
        const bool stored = store_ && store_->add(report);
        const QString error = stored || !store_ ? QString() : store_->error();
        // Back on the server's thread; dropped if the writer is gone by then.
        QMetaObject::invokeMethod(this, [this, stored, error, done] {
            // Freed before done runs, so done may hand over another report.
            --waiting_;
            done(stored, error);
        });
    });
    return true;
}

} // namespace limu::tools

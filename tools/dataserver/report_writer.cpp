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
    QMetaObject::invokeMethod(
        worker_.get(),
        [this] {
            while (!queue_.empty())
                storeWaiting();
            store_.reset();
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

Status ReportWriter::open() {
    Status opened;
    QMetaObject::invokeMethod(
        worker_.get(),
        [this, &opened] {
            store_ = std::make_unique<ReportStore>(location_);
            if (!store_->isOpen())
                opened.error = store_->error();
        },
        Qt::BlockingQueuedConnection);
    return opened;
}

bool ReportWriter::add(const Report& report, Done done) {
    if (waiting_ >= maxWaiting_)
        return false;
    ++waiting_;
    // The wait counts from here, the report's arrival, not from when the store gets to it.
    const Waiting waiting{report, QDeadlineTimer(ReportLockWait, Qt::PreciseTimer),
                          std::move(done)};
    QMetaObject::invokeMethod(worker_.get(), [this, waiting] {
        queue_.push_back(waiting);
        queueStore();
    });
    return true;
}

void ReportWriter::queueStore() {
    // Queued behind the reports already handed over, so that they join the same transaction.
    if (storeQueued_)
        return;
    storeQueued_ = true;
    QMetaObject::invokeMethod(
        worker_.get(), [this] { storeWaiting(); }, Qt::QueuedConnection);
}

void ReportWriter::storeWaiting() {
    storeQueued_ = false;
    const QString lockedOut = QStringLiteral("another writer held the store's lock for %1 ms")
                                  .arg(ReportLockWait.count());
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (it->lockBy.hasExpired()) {
            answer(*it, false, lockedOut);
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
    if (queue_.empty())
        return;
    QList<Report> reports;
    QDeadlineTimer lockBy = queue_.front().lockBy;
    for (const Waiting& waiting : queue_) {
        reports.append(waiting.report);
        lockBy = qMin(lockBy, waiting.lockBy);
    }
    const BatchResult result =
        store_ ? store_->add(reports, lockBy) : BatchResult{BatchOutcome::Failed, {}, {}};
    if (result.outcome == BatchOutcome::LockTimedOut && lockBy.hasExpired()) {
        // The first report's wait is over and it is refused on the next pass, which takes in
        // the reports that came meanwhile and waits for the lock until the next one's is over.
        queueStore();
        return;
    }
    // Committed, failed, or a lock the store gave up on before the time (nothing to wait for).
    for (qsizetype i = 0; i < qsizetype(queue_.size()); ++i) {
        const bool stored =
            result.outcome == BatchOutcome::Committed && result.refused[i].isEmpty();
        answer(queue_[size_t(i)], stored,
               result.outcome == BatchOutcome::Committed ? result.refused[i] : result.error);
    }
    queue_.clear();
}

void ReportWriter::answer(const Waiting& waiting, bool stored, const QString& error) {
    // Back on the server's thread; dropped if the writer is gone by then.
    QMetaObject::invokeMethod(this, [this, done = waiting.done, stored, error] {
        --waiting_;
        done(stored, error);
    });
}

} // namespace limu::tools

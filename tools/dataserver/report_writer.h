#pragma once

#include "base/status.h"
#include "tools/dataserver/report_store.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QThread>
#include <deque>
#include <functional>
#include <memory>

namespace limu::tools {

// Stores reports on a thread of its own, so that a slow or locked store holds up the reports
// alone, never the other answers. The reports waiting at a time go into one transaction; each
// waits for another writer's lock ReportLockWait at most from its own hand-over, however many
// wait.
class ReportWriter : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(bool stored, const QString& error)>;

    ReportWriter(QString location, int maxWaiting, QObject* parent = nullptr);
    ~ReportWriter() override; // after the reports already handed over

    // Opens the store on its thread and waits for it; false with the store's error.
    Status open();

    // Hands a report over; done runs on this object's thread once the row is committed (true)
    // or known never to be (false): a report refused is not stored later. False at once, done
    // never called, when maxWaiting reports already wait.
    bool add(const Report& report, Done done);

private:
    struct Waiting {
        Report report;
        QDeadlineTimer lockBy;
        Done done;
    };

    // On thread_: stores what waits, or refuses what has waited its time.
    void storeWaiting();
    void queueStore();
    void answer(const Waiting& waiting, bool stored, const QString& error);

    QThread thread_;
    std::unique_ptr<QObject> worker_;    // lives on thread_
    std::unique_ptr<ReportStore> store_; // made, used and dropped on thread_ only
    std::deque<Waiting> queue_;          // thread_ only
    bool storeQueued_ = false;           // thread_ only
    QString location_;
    int maxWaiting_;
    int waiting_ = 0;
};

} // namespace limu::tools

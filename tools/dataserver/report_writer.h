#pragma once

#include "tools/dataserver/report_store.h"

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>

namespace limu::tools {

// Stores reports one after another on a thread of its own, so that a slow or locked store
// holds up the reports alone, never the other answers.
class ReportWriter : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(bool stored, const QString& error)>;

    ReportWriter(QString location, int maxWaiting, QObject* parent = nullptr);
    ~ReportWriter() override; // after the reports already handed over

    // Opens the store on its thread and waits for it; false with the store's error.
    bool open(QString* error);

    // Hands a report over; done runs on this object's thread once the row is committed (true)
    // or cannot be. False at once, done never called, when maxWaiting reports already wait.
    bool add(const Report& report, Done done);

private:
    QThread thread_;
    std::unique_ptr<QObject> worker_;    // lives on thread_
    std::unique_ptr<ReportStore> store_; // made, used and dropped on thread_ only
    QString location_;
    int maxWaiting_;
    int waiting_ = 0;
};

} // namespace limu::tools

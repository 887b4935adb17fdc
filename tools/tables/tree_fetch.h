#pragma once

#include "base/clock.h"
#include "tools/tables/category_export.h"
#include "tools/tables/fetch_journal.h"
#include "tools/tables/platform_call.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

class QNetworkReply;

namespace limu::tools {

struct FetchSettings {
    QString gateway = QString::fromLatin1(DefaultGateway);
    QString appKey;
    QByteArray secret;
    SignMethod signMethod = SignMethod::Md5;
    double callsPerSecond = 5;  // call starts are spaced 1/callsPerSecond apart
    int parallel = 2;           // calls under way at once
    int attempts = 5;           // per parent, for faults other than the platform's ban
    int timeoutMs = 30000;      // an answer that stays silent this long is a fault
    int retryWaitMs = 2000;     // before the second attempt, doubling for each further one
    int bansPerParent = 20;     // bans in a row for one parent before the walk gives up
    int defaultBanSeconds = 60; // a ban whose length the platform does not name
    QString journalPath;        // the checkpoint
};

struct FetchProgress {
    int callsThisRun = 0;
    int answeredParents = 0; // this run and the runs it resumes
    int knownParents = 0;    // parents seen so far, answered or not
    double callsPerSecond = 0;
    qint64 secondsLeft = -1; // -1 while the rate is not known
    int banWaits = 0;
    int retries = 0;
};

struct FetchOutcome {
    bool done = false;
    QString error;              // why the walk stopped, naming the category it was at
    QString treeBroken;         // the same, when the answers do not make a tree
    QList<Category> categories; // the whole tree, ascending by cid
    int resumedParents = 0;     // answered by earlier runs, taken from the checkpoint
    FetchProgress progress;
    qint64 ms = 0;
};

// Walks the category tree from the top, one taobao.itemcats.get call for each parent, and
// checks on every answer that it is still a tree. Answered parents go into the checkpoint at
// once; a walk started on an existing checkpoint asks only for the parents it does not hold.
class TreeFetch : public QObject {
    Q_OBJECT
public:
    TreeFetch(FetchSettings settings, const Clock& clock, QObject* parent = nullptr);

    void start();
    const FetchOutcome& outcome() const { return outcome_; }

signals:
    void progressed(const limu::tools::FetchProgress& progress);
    void finished();

private:
    void scheduleNext();
    void call(const QString& parentId);
    void answered(QNetworkReply* reply, const QString& parentId);
    void fault(const QString& parentId, const QString& problem);
    // Adds one answer to the tree; false (with the walk stopped) when it breaks the tree.
    bool accept(const JournalEntry& entry);
    void stop(const QString& error);
    void refuseTree(const QString& error);
    void finish();
    void report();

    FetchSettings settings_;
    const Clock& clock_;
    QNetworkAccessManager network_;
    QTimer next_;
    QElapsedTimer sinceStart_;
    qint64 lastStartMs_ = -1;
    qint64 bannedUntilMs_ = 0;
    FetchJournal journal_;

    QHash<QString, Category> byId_;
    QSet<QString> answered_;
    QList<QString> queue_; // parents to ask, in order
    int inFlight_ = 0;
    int waiting_ = 0; // parents waiting out a retry delay
    QHash<QString, int> faults_;
    QHash<QString, int> bans_;
    bool stopped_ = false;
    FetchOutcome outcome_;
};

// The export's lines (cid,parent_cid,'name',is_parent,status), ascending by cid, in UTF-8.
// A name with a line break, which no export line could hold, is an error naming it.
struct ExportText {
    QByteArray text;
    QString error;
};
ExportText WriteExportText(const QList<Category>& categories);

} // namespace limu::tools

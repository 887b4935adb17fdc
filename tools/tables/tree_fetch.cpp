#include "tools/tables/tree_fetch.h"

#include "tools/tables/itemcats_answer.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <algorithm>

namespace limu::tools {

namespace {

const QString Root = QStringLiteral("0");

// The path of parents from id up to the top, for the cycle message.
QStringList ChainUp(const QHash<QString, Category>& byId, QString id) {
    QStringList chain;
    while (id != Root && chain.size() <= byId.size()) {
        chain.append(id);
        const auto found = byId.constFind(id);
        if (found == byId.constEnd())
            break;
        id = found->parentId;
    }
    return chain;
}

} // namespace

TreeFetch::TreeFetch(FetchSettings settings, const Clock& clock, QObject* parent)
    : QObject(parent)
    , settings_(std::move(settings))
    , clock_(clock) {
    next_.setSingleShot(true);
    connect(&next_, &QTimer::timeout, this, &TreeFetch::scheduleNext);
    network_.setAutoDeleteReplies(true);
}

void TreeFetch::start() {
    sinceStart_.start();
    const JournalContents earlier = ReadJournal(settings_.journalPath);
    if (!earlier.error.isEmpty()) {
        stop(earlier.error);
        return;
    }
    queue_.append(Root);
    for (const JournalEntry& entry : earlier.entries) {
        if (!accept(entry))
            return;
    }
    outcome_.resumedParents = int(earlier.entries.size());
    if (const Status opened = journal_.open(settings_.journalPath); !opened.ok()) {
        stop(opened.error);
        return;
    }
    scheduleNext();
}

bool TreeFetch::accept(const JournalEntry& entry) {
    if (answered_.contains(entry.parentId)) {
        refuseTree(QStringLiteral("cid %1 was answered twice").arg(entry.parentId));
        return false;
    }
    QSet<QString> seen;
    for (const Category& child : entry.children) {
        const QString who = QStringLiteral("cid %1 \"%2\"").arg(child.id, child.name);
        if (child.id == Root) {
            refuseTree(QStringLiteral("%1, a child of %2: cid 0 stands for \"no parent\"")
                           .arg(who, entry.parentId));
            return false;
        }
        if (child.parentId != entry.parentId) {
            const QString known = byId_.contains(child.parentId) || child.parentId == Root
                                      ? QString()
                                      : QStringLiteral(", which never appeared");
            refuseTree(QStringLiteral("%1 came as a child of %2 but names parent %3%4")
                           .arg(who, entry.parentId, child.parentId, known));
            return false;
        }
        const auto earlier = byId_.constFind(child.id);
        if (earlier != byId_.constEnd() || seen.contains(child.id)) {
            if (earlier == byId_.constEnd() || earlier->parentId == child.parentId) {
                refuseTree(
                    QStringLiteral("%1 came twice as a child of %2").arg(who, child.parentId));
                return false;
            }
            const QStringList up = ChainUp(byId_, child.parentId);
            if (up.contains(child.id)) {
                QStringList cycle = up.mid(0, up.indexOf(child.id) + 1);
                std::reverse(cycle.begin(), cycle.end());
                refuseTree(QStringLiteral("%1: its parents form a cycle (%2 → %3)")
                               .arg(who, cycle.join(QStringLiteral(" → ")), child.id));
            } else {
                refuseTree(QStringLiteral("%1 came as a child of both %2 and %3")
                               .arg(who, earlier->parentId, child.parentId));
            }
            return false;
        }
        seen.insert(child.id);
    }
    answered_.insert(entry.parentId);
    queue_.removeAll(entry.parentId);
    for (const Category& child : entry.children) {
        byId_.insert(child.id, child);
        if (child.isParent)
            queue_.append(child.id);
    }
    return true;
}

void TreeFetch::scheduleNext() {
    if (stopped_)
        return;
    while (inFlight_ < settings_.parallel && !queue_.isEmpty()) {
        const qint64 now = sinceStart_.elapsed();
        const qint64 spacing = qint64(1000.0 / settings_.callsPerSecond);
        qint64 allowed = lastStartMs_ < 0 ? now : lastStartMs_ + spacing;
        allowed = std::max(allowed, bannedUntilMs_);
        if (allowed > now) {
            next_.start(int(allowed - now));
            return;
        }
        lastStartMs_ = now;
        call(queue_.takeFirst());
    }
    if (inFlight_ == 0 && waiting_ == 0 && queue_.isEmpty())
        finish();
}

void TreeFetch::call(const QString& parentId) {
    const CallParameters parameters = ItemcatsCall(parentId, settings_.appKey, settings_.secret,
                                                   settings_.signMethod, clock_.now());
    QUrl url(settings_.gateway);
    url.setQuery(QString::fromLatin1(EncodeQuery(parameters)), QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setTransferTimeout(settings_.timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    ++inFlight_;
    ++outcome_.progress.callsThisRun;
    QNetworkReply* reply = network_.get(request);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, parentId] { answered(reply, parentId); });
}

void TreeFetch::answered(QNetworkReply* reply, const QString& parentId) {
    --inFlight_;
    if (stopped_)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        fault(parentId, QStringLiteral("no answer within %1 s").arg(settings_.timeoutMs / 1000.0));
        return;
    }
    if (reply->error() != QNetworkReply::NoError && status == 0) {
        fault(parentId, reply->errorString());
        return;
    }
    if (status != 200) {
        fault(parentId, QStringLiteral("HTTP status %1").arg(status));
        return;
    }
    const ItemcatsAnswer answer = ParseItemcatsAnswer(reply->readAll());
    if (answer.outcome == ItemcatsAnswer::Outcome::Malformed) {
        fault(parentId, QStringLiteral("malformed answer: %1").arg(answer.problem));
        return;
    }
    if (answer.outcome == ItemcatsAnswer::Outcome::PlatformError) {
        if (answer.code != QLatin1String("7")) {
            fault(parentId, DescribePlatformError(answer));
            return;
        }
        if (++bans_[parentId] > settings_.bansPerParent) {
            stop(QStringLiteral("stopped at cid %1: banned %2 times in a row (%3)")
                     .arg(parentId)
                     .arg(settings_.bansPerParent)
                     .arg(DescribePlatformError(answer)));
            return;
        }
        const int seconds =
            answer.banSeconds >= 0 ? answer.banSeconds : settings_.defaultBanSeconds;
        bannedUntilMs_ = std::max(bannedUntilMs_, sinceStart_.elapsed() + seconds * 1000LL);
        ++outcome_.progress.banWaits;
        queue_.prepend(parentId);
        report();
        scheduleNext();
        return;
    }
    const JournalEntry entry{parentId, answer.children};
    if (!accept(entry))
        return;
    bans_.remove(parentId);
    if (const Status appended = journal_.append(entry); !appended.ok()) {
        stop(appended.error);
        return;
    }
    report();
    scheduleNext();
}

void TreeFetch::fault(const QString& parentId, const QString& problem) {
    const int count = ++faults_[parentId];
    if (count >= settings_.attempts) {
        stop(QStringLiteral("stopped at cid %1 after %2 attempts: %3")
                 .arg(parentId)
                 .arg(count)
                 .arg(problem));
        return;
    }
    ++outcome_.progress.retries;
    ++waiting_;
    const int delay = settings_.retryWaitMs << std::min(count - 1, 10);
    QTimer::singleShot(delay, this, [this, parentId] {
        --waiting_;
        queue_.prepend(parentId);
        scheduleNext();
    });
    report();
    scheduleNext();
}

void TreeFetch::report() {
    FetchProgress& progress = outcome_.progress;
    progress.answeredParents = int(answered_.size());
    progress.knownParents = int(answered_.size() + queue_.size()) + inFlight_ + waiting_;
    const double seconds = sinceStart_.elapsed() / 1000.0;
    progress.callsPerSecond = seconds > 0 ? progress.callsThisRun / seconds : 0;
    progress.secondsLeft =
        progress.callsPerSecond > 0
            ? qint64((progress.knownParents - progress.answeredParents) / progress.callsPerSecond)
            : -1;
    emit progressed(progress);
}

void TreeFetch::stop(const QString& error) {
    if (stopped_)
        return;
    stopped_ = true;
    next_.stop();
    journal_.close();
    outcome_.error = error;
    outcome_.ms = sinceStart_.elapsed();
    // The walk ends in the next turn of the event loop, never inside start() or a reply.
    QTimer::singleShot(0, this, &TreeFetch::finished);
}

void TreeFetch::refuseTree(const QString& error) {
    outcome_.treeBroken = error;
    stop(error);
}

void TreeFetch::finish() {
    if (stopped_)
        return;
    stopped_ = true;
    journal_.close();
    report();
    outcome_.categories = byId_.values();
    std::sort(outcome_.categories.begin(), outcome_.categories.end(),
              [](const Category& a, const Category& b) {
                  return a.id.size() != b.id.size() ? a.id.size() < b.id.size() : a.id < b.id;
              });
    outcome_.done = true;
    outcome_.ms = sinceStart_.elapsed();
    QTimer::singleShot(0, this, &TreeFetch::finished);
}

ExportText WriteExportText(const QList<Category>& categories) {
    ExportText result;
    for (const Category& category : categories) {
        if (category.name.contains(QLatin1Char('\n')) ||
            category.name.contains(QLatin1Char('\r'))) {
            result.error = QStringLiteral("cid %1: its name holds a line break").arg(category.id);
            return result;
        }
        result.text +=
            QStringLiteral("%1,%2,'%3',%4,%5\n")
                .arg(category.id, category.parentId, category.name,
                     category.isParent ? QStringLiteral("1") : QStringLiteral("0"),
                     category.deleted ? QStringLiteral("deleted") : QStringLiteral("normal"))
                .toUtf8();
    }
    return result;
}

} // namespace limu::tools

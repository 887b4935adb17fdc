#include "net/revalidated_get.h"

#include "base/session.h"

namespace limu {

namespace {

constexpr int Ok = 200;
constexpr int NotModified = 304;

RequestHeaders ConditionsOf(const KeptAnswer& kept) {
    RequestHeaders conditions;
    if (!kept.entityTag.isEmpty())
        conditions.append({QByteArray("If-None-Match"), kept.entityTag});
    if (!kept.lastModified.isEmpty())
        conditions.append({QByteArray("If-Modified-Since"), kept.lastModified});
    return conditions;
}

} // namespace

HttpGetResult RevalidatedGet(Session& session, const WebAddress& address, WaitMode waitMode) {
    // A copy: the wait runs the event loop, and what it asks about must be what it gets back.
    const KeptAnswer kept = session.keptAnswers.value(address.text);
    const RequestHeaders conditions = ConditionsOf(kept);
    HttpGetResult got = HttpGet(session, address, waitMode, conditions);
    if (got.outcome != FetchOutcome::Answered)
        return got;
    if (got.status == NotModified) {
        // Only the kept body can be meant; without one, there is no text to stand for.
        got.body = conditions.isEmpty() ? QByteArray() : kept.body;
        return got;
    }
    if (got.status != Ok)
        return got;
    if (got.entityTag.isEmpty() && got.lastModified.isEmpty())
        session.keptAnswers.remove(address.text);
    else
        session.keptAnswers.insert(address.text, {got.body, got.entityTag, got.lastModified});
    return got;
}

} // namespace limu

#pragma once

#include "base/clock.h"
#include "tests/support/test_http_server.h"
#include "tools/tables/category_export.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace limu::test {

// A loopback stand-in for the open platform's gateway, of its documented shape: GET
// /router/rest with the common parameters and a signature it checks itself, answering
// taobao.itemcats.get by parent_cid with every child of that parent (in reverse cid order, as
// the platform's sort order need not follow the cids), or with its error_response.
class PlatformServer {
public:
    enum class Fault {
        Ban,       // code 7, "This ban will last for banSeconds more seconds"
        Silent,    // never answers
        Status502, // a proxy's error page
        Malformed, // half a JSON answer
        Sign,      // a sign answered as wrong although it is right
    };

    PlatformServer(QList<tools::Category> tree, QString appKey, QByteArray secret);

    bool listen();
    // For a walk in another process, whose clock is the wall clock, not the test's.
    void keepWallClockTime() { clock_.setNow(QDateTime::currentDateTime()); }
    QString gateway() const; // http://127.0.0.1:PORT/router/rest

    // The next requests for parentId meet these faults, one each, before it is answered.
    void plan(const QString& parentId, QList<Fault> faults) { faults_[parentId] = faults; }
    int banSeconds = 2;
    // The answer for the children of its parent names this parent_cid for cid.
    void misfile(const QString& cid, const QString& shownParent) {
        shownParent_[cid] = shownParent;
    }

    int asked(const QString& parentId) const { return asked_.value(parentId); }
    int answered(const QString& parentId) const { return answered_.value(parentId); }
    int calls() const { return calls_; }
    int badSignatures() const { return badSignatures_; }
    QList<QString> parents() const; // every parent of the tree, 0 among them
    TestHttpServer& http() { return http_; }

private:
    HttpResponse answer(const HttpRequest& request);

    TestHttpServer http_;
    Clock clock_; // the platform's time, on the clock the walk reads too
    QHash<QString, QList<tools::Category>> children_;
    QString appKey_;
    QByteArray secret_;
    QHash<QString, QList<Fault>> faults_;
    QHash<QString, QString> shownParent_;
    QHash<QString, int> asked_;
    QHash<QString, int> answered_;
    int calls_ = 0;
    int badSignatures_ = 0;
};

// The platform's signature, computed here on its own for the server's check.
QString PlatformSign(QList<QPair<QString, QString>> parameters, const QByteArray& secret,
                     bool hmac);

} // namespace limu::test

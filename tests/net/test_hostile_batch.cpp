// A batch of 200 items, 20 of whose pages come from a peer that breaks every connection in the
// middle of the body: those rows stay blank, and every other row holds its own item's title,
// path and address.
#include "batch/results_window.h"
#include "tests/net/hostile_peer.h"
#include "tests/support/file_dialog_watch.h"
#include "tests/support/fixture_pages.h"
#include "tests/support/fixture_rules.h"
#include "tests/support/message_recorder.h"
#include "tests/support/table_fixture.h"
#include "tests/support/test_main.h"
#include "tests/support/window_on_data_server.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace limu;
using namespace limu::test;

class TestHostileBatch : public QObject {
    Q_OBJECT
private slots:
    void brokenPagesLeaveOnlyTheirOwnRowsBlank();
};

void TestHostileBatch::brokenPagesLeaveOnlyTheirOwnRowsBlank() {
    WindowOnDataServer fixture;
    QVERIFY(fixture.listen());
    DataServerFixture& data = fixture.data;
    config::Active().MarketDomain = QStringLiteral("127.0.0.1");
    fixture.session.state.InstallationId = QStringLiteral("abc123");
    data.prefixTable = PrefixTableText({{QStringLiteral("1"), QStringLiteral("女装^")},
                                        {QStringLiteral("2"), QStringLiteral("数码^")}});
    data.leafParts[0] =
        LeafPartText({{QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("连衣裙")}});
    data.leafParts[1] =
        LeafPartText({{QStringLiteral("201"), QStringLiteral("2"), QStringLiteral("手机")}});
    data.leafParts[2] =
        LeafPartText({{QStringLiteral("301"), QStringLiteral("1"), QStringLiteral("半身裙")}});
    data.leafParts[3] = LeafPartText({});
    data.rules = RuleBody(FixtureRules(data.server.url(QStringLiteral("/cat?id="))));

    const QStringList categories = {QStringLiteral("101"), QStringLiteral("201"),
                                    QStringLiteral("301")};
    const QStringList paths = {QStringLiteral("女装==>连衣裙"), QStringLiteral("数码==>手机"),
                               QStringLiteral("女装==>半身裙")};
    data.server.route("/item.htm", [&](const HttpRequest& request) {
        const int id = QUrlQuery(QString::fromUtf8(request.query))
                           .queryItemValue(QStringLiteral("id"))
                           .toInt();
        return HttpResponse::gbk(
            DesktopItemPage(categories[id % 3], QStringLiteral("宝贝%1").arg(id)));
    });
    HostilePeer resetting(HostilePeer::Behaviour::ResetMidBody);
    HostilePeer closing(HostilePeer::Behaviour::CloseMidBody);
    QVERIFY(resetting.listen());
    QVERIFY(closing.listen());

    // Items 5, 15, ..., 195 fail, half by a reset and half by an early close.
    QStringList addresses;
    for (int id = 0; id < 200; ++id) {
        const QString path = QStringLiteral("/item.htm?id=%1").arg(id);
        if (id % 10 != 5)
            addresses << data.server.url(path);
        else
            addresses << (id % 20 == 5 ? resetting.url(path) : closing.url(path));
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile list(dir.filePath(QStringLiteral("list.txt")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(addresses.join(QStringLiteral("\r\n")).toUtf8());
    list.close();

    MessageRecorder messages;
    messages.start();
    OnNextFileDialog(this, [&list](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(list.fileName());
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    fixture.window.controls().Command2->click();

    ResultsWindow* results = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* shown = qobject_cast<ResultsWindow*>(widget); shown && shown->isVisible())
            results = shown;
    }
    QVERIFY(results);
    const TableRows rows = results->rows();
    QCOMPARE(rows.size(), 201);
    for (int id = 0; id < 200; ++id) {
        const QStringList& row = rows[id + 1];
        if (id % 10 == 5) {
            // Only the remark says why; the item's own cells stay empty.
            QCOMPARE(row, (QStringList{QString(), QString(), QString(),
                                       QStringLiteral("页面没有打开")}));
            continue;
        }
        const QStringList expected = {QStringLiteral("宝贝%1").arg(id), paths[id % 3],
                                      addresses[id], QString(), categories[id % 3]};
        QCOMPARE(row, expected);
    }
    // Each broken page was asked for by each of the batch's three fetchers; the network
    // client itself may send a request again once when its connection broke under it.
    const int brokenRequests = resetting.requests() + closing.requests();
    QVERIFY2(brokenRequests >= 20 * 3 && brokenRequests <= 20 * 3 * 2,
             qPrintable(QString::number(brokenRequests)));
    QCOMPARE(messages.texts, QStringList{QStringLiteral("最多导入商品网址200条，其余的不再导入")});
    results->setAttribute(Qt::WA_DeleteOnClose, false);
    delete results;
}

LIMU_WIDGETS_TEST_MAIN(TestHostileBatch)
#include "test_hostile_batch.moc"

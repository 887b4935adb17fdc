#pragma once

#include "query/table_format.h"
#include "tests/support/test_http_server.h"

#include <QByteArray>
#include <QLatin1String>
#include <QString>

namespace limu::test {

// The maker's data server on 127.0.0.1: probe, version file, rules, the five tables and the
// report endpoint, each answering (GBK) from the field of the same name at the time of the
// request, without validators unless asked for them.
class DataServerFixture {
public:
    DataServerFixture();

    bool listen() { return server.listen(); }
    QString base() const { return server.base(); }

    static QByteArray tablePath(QLatin1String file);
    static QByteArray leafPath(int part); // part 1 to 4
    int tableFetches() const;
    // From now on the five tables carry validators and answer conditional requests.
    void revalidateTables(Validators validators = Validators::Both);

    TestHttpServer server;
    QString probeAnswer = QStringLiteral("g_splm20 splm ok");
    QString version = QStringLiteral("2.4");
    QString rules;
    QString prefixTable;
    QString leafParts[table_format::LeafTablePartCount];
    QString reportAnswer = QStringLiteral("提交成功");
};

} // namespace limu::test

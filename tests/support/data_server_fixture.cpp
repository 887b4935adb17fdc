#include "tests/support/data_server_fixture.h"

namespace limu::test {

namespace {

HttpHandler Gbk(const QString* text) {
    return [text](const HttpRequest&) { return HttpResponse::gbk(*text); };
}

} // namespace

DataServerFixture::DataServerFixture() {
    server.route("/plsplm/g_splm20.asp", Gbk(&probeAnswer));
    server.route("/plsplm/s_ver.txt", Gbk(&version));
    server.route("/plsplm/get_lm2.asp", Gbk(&rules));
    server.route(tablePath(table_format::PrefixTableFile), Gbk(&prefixTable));
    for (int part = 0; part < table_format::LeafTablePartCount; ++part)
        server.route(tablePath(table_format::LeafTablePartFiles[part]), Gbk(&leafParts[part]));
    server.route("/errlm.asp", Gbk(&reportAnswer));
}

QByteArray DataServerFixture::tablePath(QLatin1String file) {
    return QByteArray("/plsplm/") + file.data();
}

QByteArray DataServerFixture::leafPath(int part) {
    return tablePath(table_format::LeafTablePartFiles[part - 1]);
}

void DataServerFixture::revalidateTables(Validators validators) {
    server.route(tablePath(table_format::PrefixTableFile),
                 Revalidating(Gbk(&prefixTable), validators));
    for (int part = 0; part < table_format::LeafTablePartCount; ++part)
        server.route(tablePath(table_format::LeafTablePartFiles[part]),
                     Revalidating(Gbk(&leafParts[part]), validators));
}

int DataServerFixture::tableFetches() const {
    int count = server.count(tablePath(table_format::PrefixTableFile));
    for (int part = 1; part <= table_format::LeafTablePartCount; ++part)
        count += server.count(leafPath(part));
    return count;
}

} // namespace limu::test

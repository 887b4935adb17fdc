#include "tests/support/data_server_fixture.h"

namespace limu::test {

DataServerFixture::DataServerFixture() {
    const auto gbk = [](const QString* text) {
        return [text](const HttpRequest&) { return HttpResponse::gbk(*text); };
    };
    server.route("/plsplm/g_splm20.asp", gbk(&probeAnswer));
    server.route("/plsplm/s_ver.txt", gbk(&version));
    server.route("/plsplm/get_lm2.asp", gbk(&rules));
    server.route(TablePath(table_format::PrefixTableFile), gbk(&prefixTable));
    for (int part = 0; part < table_format::LeafTablePartCount; ++part)
        server.route(TablePath(table_format::LeafTablePartFiles[part]), gbk(&leafParts[part]));
    server.route("/errlm.asp", gbk(&reportAnswer));
}

QByteArray DataServerFixture::TablePath(QLatin1String file) {
    return QByteArray("/plsplm/") + file.data();
}

QByteArray DataServerFixture::LeafPath(int part) {
    return TablePath(table_format::LeafTablePartFiles[part - 1]);
}

int DataServerFixture::tableFetches() const {
    int count = server.count(TablePath(table_format::PrefixTableFile));
    for (int part = 1; part <= table_format::LeafTablePartCount; ++part)
        count += server.count(LeafPath(part));
    return count;
}

} // namespace limu::test

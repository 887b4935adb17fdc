#include "tests/tools/sample_site.h"

#include "query/table_format.h"
#include "text/gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace limu::test {

namespace {

QByteArray Gbk(const QString& text) {
    return EncodeGbk(text);
}

} // namespace

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray SampleRuleResponse() {
    return Gbk(QStringLiteral("get_lm2#99#rcid#0#cid              : '#1#'#2#-淘宝网#15#199#89#"));
}

bool WriteSampleSite(const QString& dataDir) {
    const QString folder = dataDir + QStringLiteral("/plsplm/");
    bool ok = WriteFile(
        folder + QStringLiteral("rules.conf"),
        QStringLiteral("0=rcid\n1=cid              : '\n2='\n15=-淘宝网\n89=199\n").toUtf8());
    ok = ok && WriteFile(folder + QStringLiteral("s_ver.txt"), "2.4\n");
    ok = ok && WriteFile(folder + table_format::PrefixTableFile,
                         Gbk(QStringLiteral("splm1i1d示例服饰^i2d示例家居^i")));
    for (int part = 0; part < table_format::LeafTablePartCount; ++part) {
        QString text = table_format::LeafTableMarker;
        // Part 1 as large as a real part; the others small.
        const int records = part == 0 ? 14000 : 10;
        for (int record = 0; record < records; ++record)
            text += QStringLiteral("篼%1*i1d连衣裙").arg(9000000 + part * 100000 + record);
        text += QChar(table_format::RecordSeparator);
        ok = ok && WriteFile(folder + table_format::LeafTablePartFiles[part], Gbk(text));
    }
    ok = ok && WriteFile(dataDir + QStringLiteral("/tblm.asp"), "<html>download</html>");
    ok = ok && WriteFile(dataDir + QStringLiteral("/derezura.html"), "<html>companion</html>");
    ok = ok && WriteFile(dataDir + QStringLiteral("/demo/item.taobao.com/item-42.htm"),
                         QStringLiteral("<meta charset=\"gbk\"><title>示例</title>").toUtf8());
    return ok;
}

} // namespace limu::test

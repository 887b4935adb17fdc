// The GBK and UTF-8 decoding of response bodies, with and without a declared charset.
#include "fuzz/fuzz_text.h"
#include "net/fetch_page_utf8.h"
#include "net/response_charset.h"
#include "text/gbk.h"

#include <QByteArray>
#include <QStringDecoder>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    const std::string contentType = data.ConsumeRandomLengthString(48);
    const std::string rest = data.ConsumeRemainingBytesAsString();
    const QByteArray body(rest.data(), qsizetype(rest.size()));

    const QString gbk = limu::DecodeWithCharset(body, QStringLiteral("GBK"));
    // The table-driven GBK decoder reads every body exactly as the converter does.
    QStringDecoder converter("GBK");
    const QString converted = converter.decode(body);
    LIMU_FUZZ_CHECK(gbk == converted && gbk.isNull() == converted.isNull());
    const QString utf8 = limu::DecodeWithCharset(body, QStringLiteral("utf-8"));
    // Bad bytes become replacement characters and never swallow the text after them; a body
    // never decodes to more characters than it has bytes. (A character cut off by the body's
    // end is held back by the decoder, so the property is tested on a body with a line end.)
    const QByteArray ended = body + '\n';
    const QString utf8Ended = limu::DecodeWithCharset(ended, QStringLiteral("utf-8"));
    LIMU_FUZZ_CHECK(limu::DecodeWithCharset(ended, QStringLiteral("GBK")).endsWith(u'\n'));
    LIMU_FUZZ_CHECK(utf8Ended.endsWith(u'\n'));
    LIMU_FUZZ_CHECK(gbk.size() <= body.size() && utf8.size() <= body.size());
    // Valid UTF-8 comes through unchanged (a byte order mark is dropped, as it should be).
    if (!utf8Ended.contains(QChar::ReplacementCharacter) && !body.startsWith("\xEF\xBB\xBF"))
        LIMU_FUZZ_CHECK(utf8Ended.toUtf8() == ended);

    const QByteArray declared(contentType.data(), qsizetype(contentType.size()));
    limu::DeclaredCharset(declared);
    limu::MetaCharset(body);
    limu::DecodeResponseText(body, declared);
    return 0;
}

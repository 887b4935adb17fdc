// DecodeTableText on any units, and EncodeTableText's promise that decoding gives the plain
// text back and that the stored text cannot break the table structure.
#include "fuzz/fuzz_text.h"
#include "query/table_format.h"
#include "query/table_text.h"

namespace tf = limu::table_format;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    const bool prefix = data.ConsumeBool();
    const QString text = limu::fuzz::RestText(data, true);

    limu::DecodeTableText(text);

    const auto kind = prefix ? limu::TableTextKind::Prefix : limu::TableTextKind::Leaf;
    const limu::EncodedText encoded = limu::EncodeTableText(text, kind);
    if (!encoded.ok) {
        LIMU_FUZZ_CHECK(encoded.text.isEmpty());
        return 0;
    }
    LIMU_FUZZ_CHECK(limu::DecodeTableText(encoded.text) == text);
    LIMU_FUZZ_CHECK(!encoded.text.contains(QChar(tf::RecordSeparator)) ||
                    text.contains(QChar(tf::RecordSeparator)));
    if (prefix)
        LIMU_FUZZ_CHECK(!encoded.text.contains(QChar(tf::PrefixKeyStart)));
    return 0;
}

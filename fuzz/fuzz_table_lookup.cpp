// The LeafTable record lookup and the PrefixTable lookup on any table text and any key.
#include "fuzz/fuzz_text.h"
#include "query/category_tables.h"
#include "query/table_format.h"

namespace tf = limu::table_format;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    const QString id = limu::fuzz::ShortText(data, true);
    const QString table = limu::fuzz::RestText(data, true);

    const limu::LeafRecord record = limu::FindLeafRecord(table, id);
    QString key = QChar(tf::RecordSeparator) + id + QChar(tf::IdEnd);
    LIMU_FUZZ_CHECK(record.found == table.contains(key));
    LIMU_FUZZ_CHECK(record.found ||
                    (!record.complete && record.prefixKey.isEmpty() && record.leafText.isEmpty()));
    // A record's body ends at the next separator, so neither half can hold one.
    LIMU_FUZZ_CHECK(!record.leafText.contains(QChar(tf::RecordSeparator)));
    LIMU_FUZZ_CHECK(!record.prefixKey.contains(QChar(tf::RecordSeparator)));

    // The same text as a PrefixTable, looked up under the id and under the record's key.
    limu::LookupPrefix(table, id);
    const QString prefix = limu::LookupPrefix(table, record.prefixKey);
    limu::CategoryPathText(prefix, record.leafText);
    return 0;
}

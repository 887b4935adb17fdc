#pragma once

// Category tables written with the program's own encoder. Inline: the encoder is the
// program's, and only tests that link it include this.

#include "query/table_format.h"
#include "query/table_text.h"
#include "tests/support/data_server_fixture.h"
#include "tests/support/fixture_rules.h"
#include "tests/support/gbk_storable.h"

#include <QList>
#include <QString>

namespace limu::test {

inline QString EncodeForTable(const QString& plain, TableTextKind kind) {
    const EncodedText encoded = EncodeTableText(plain, kind, GbkStorable);
    if (!encoded.ok)
        qFatal("fixture text has no form in a GBK table: %s", qUtf8Printable(plain));
    return encoded.text;
}

struct PrefixEntry {
    QString key;
    QString prefix; // plain, levels marked with "^"
};

struct LeafEntry {
    QString id;
    QString prefixKey;
    QString leaf; // plain
};

// "splm1", then a record per entry; a closing record start ends the last one.
inline QString PrefixTableText(const QList<PrefixEntry>& entries) {
    QString text = table_format::PrefixTableMarker;
    for (const PrefixEntry& entry : entries) {
        text += QChar(table_format::PrefixKeyStart) + entry.key +
                QChar(table_format::PrefixKeyEnd) +
                EncodeForTable(entry.prefix, TableTextKind::Prefix);
    }
    return text + QChar(table_format::PrefixKeyStart);
}

// "splm2", then a record per entry; lastEnded false leaves the last record without the
// separator that would end it.
inline QString LeafPartText(const QList<LeafEntry>& entries, bool lastEnded = true) {
    const QChar separator(table_format::RecordSeparator);
    QString text = table_format::LeafTableMarker;
    for (const LeafEntry& entry : entries) {
        text += separator + entry.id + QChar(table_format::IdEnd) +
                QChar(table_format::PrefixKeyStart) + entry.prefixKey +
                QChar(table_format::PrefixKeyEnd) + EncodeForTable(entry.leaf, TableTextKind::Leaf);
    }
    return lastEnded ? text + separator : text;
}

// The smallest data that gives a path: one category, 101 "女装==>连衣裙", in LeafTable part 1
// (the later parts empty), and the fixture rules with their category page on the same server.
inline void ServeOneCategory(DataServerFixture& data) {
    data.prefixTable = PrefixTableText({{QStringLiteral("1"), QStringLiteral("女装^")}});
    data.leafParts[0] =
        LeafPartText({{QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("连衣裙")}});
    for (int part = 1; part < table_format::LeafTablePartCount; ++part)
        data.leafParts[part] = LeafPartText({});
    data.rules = RuleBody(FixtureRules(data.server.url(QStringLiteral("/cat?id="))));
}

} // namespace limu::test

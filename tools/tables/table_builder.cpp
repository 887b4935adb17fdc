#include "tools/tables/table_builder.h"

#include "query/table_format.h"
#include "query/table_text.h"
#include "tools/common/gbk.h"
#include "tools/tables/leaf_texts.h"

#include <QHash>

namespace limu::tools {

namespace tf = limu::table_format;

BuiltTables BuildTables(const QList<LeafPath>& leaves, const Placement& placement) {
    BuiltTables built;
    const std::function<bool(char16_t)> storable = StorableInGbk;
    QHash<QString, QString> keyOfPrefix;
    QString& prefixTable = built.texts.prefixTable;
    prefixTable = tf::PrefixTableMarker;

    for (int part = 0; part < LeafPartCount; ++part) {
        QString& text = built.texts.parts[size_t(part)];
        text = tf::LeafTableMarker;
        for (qsizetype index : placement.parts[size_t(part)]) {
            const LeafPath& leaf = leaves[index];
            const QString who =
                DescribeCategory(leaf.id, leaf.levels.value(leaf.levels.size() - 1), leaf.line);
            const LeafTexts texts = SplitLeafPath(leaf.levels);
            if (!texts.ok) {
                built.errors.append(who +
                                    QStringLiteral(": a one-level name needs two non-blank "
                                                   "characters to fill both halves of a record"));
                continue;
            }
            QString key = keyOfPrefix.value(texts.prefix);
            if (key.isEmpty()) {
                const EncodedText prefix =
                    EncodeTableText(texts.prefix, TableTextKind::Prefix, storable);
                if (!prefix.ok) {
                    built.errors.append(who +
                                        QStringLiteral(": its prefix cannot be stored in GBK"));
                    continue;
                }
                key = QString::number(keyOfPrefix.size() + 1);
                keyOfPrefix.insert(texts.prefix, key);
                built.escapes += prefix.escapes;
                prefixTable += tf::PrefixKeyStart + key + tf::PrefixKeyEnd + prefix.text;
            }
            const EncodedText encoded = EncodeTableText(texts.leaf, TableTextKind::Leaf, storable);
            if (!encoded.ok) {
                built.errors.append(who + QStringLiteral(": its name cannot be stored in GBK"));
                continue;
            }
            built.escapes += encoded.escapes;
            text += tf::RecordSeparator + leaf.id + tf::IdEnd + tf::PrefixKeyStart + key +
                    tf::PrefixKeyEnd + encoded.text;

            TableRecord record;
            record.id = leaf.id;
            record.part = part;
            record.prefixKey = key;
            record.path = DisplayPath(leaf.levels);
            record.line = leaf.line;
            built.records.append(record);
        }
        if (!placement.parts[size_t(part)].isEmpty())
            text += tf::RecordSeparator;
    }
    prefixTable += tf::PrefixKeyStart;
    built.prefixCount = int(keyOfPrefix.size());
    return built;
}

} // namespace limu::tools

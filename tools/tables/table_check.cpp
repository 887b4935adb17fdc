#include "tools/tables/table_check.h"

#include "query/category_tables.h"
#include "query/table_format.h"
#include "query/table_text.h"
#include "text/text_rules.h"

#include <QHash>

namespace limu::tools {

namespace tf = limu::table_format;

namespace {

constexpr qsizetype MaxErrors = 25;

// Where one record stands: from its start character up to and including the next start.
struct Span {
    int part = -1;
    qsizetype start = 0;
    qsizetype end = 0;
};

class ErrorList {
public:
    void add(const QString& error) {
        ++count_;
        if (errors_.size() < MaxErrors)
            errors_.append(error);
    }
    QStringList take() {
        if (count_ > errors_.size())
            errors_.append(QStringLiteral("... and %1 more").arg(count_ - errors_.size()));
        return errors_;
    }

private:
    QStringList errors_;
    qsizetype count_ = 0;
};

// Records of one text that begin with start and name themselves up to nameEnd.
void ScanRecords(const QString& text, int part, char16_t start, char16_t nameEnd,
                 const QString& what, QHash<QString, Span>* spans, ErrorList* errors) {
    qsizetype at = text.indexOf(QChar(start));
    while (at >= 0) {
        const qsizetype next = text.indexOf(QChar(start), at + 1);
        if (next < 0) {
            if (at + 1 != text.size())
                errors->add(what +
                            QStringLiteral(": the last record has no record start after it"));
            return;
        }
        const qsizetype nameAt = text.indexOf(QChar(nameEnd), at + 1);
        if (nameAt < 0 || nameAt > next) {
            errors->add(what +
                        QStringLiteral(": record at %1 has no \"%2\"").arg(at).arg(QChar(nameEnd)));
        } else {
            const QString name = text.mid(at + 1, nameAt - at - 1);
            if (spans->contains(name))
                errors->add(what + QStringLiteral(": \"%1\" occurs twice").arg(name));
            else
                spans->insert(name, Span{part, at, next});
        }
        at = next;
    }
}

QStringView SpanText(const QString& text, const Span& span) {
    return QStringView(text).mid(span.start, span.end - span.start + 1);
}

} // namespace

QStringList CheckTables(const TableTexts& texts, const QList<TableRecord>& expected,
                        bool fullSearch) {
    ErrorList errors;
    if (!texts.prefixTable.contains(tf::PrefixTableMarker))
        errors.add(QStringLiteral("the PrefixTable lacks its marker"));
    for (int part = 0; part < LeafPartCount; ++part) {
        if (!texts.parts[size_t(part)].contains(tf::LeafTableMarker))
            errors.add(QStringLiteral("LeafTable part %1 lacks its marker").arg(part + 1));
    }

    QHash<QString, Span> keys;
    ScanRecords(texts.prefixTable, -1, tf::PrefixKeyStart, tf::PrefixKeyEnd,
                QStringLiteral("PrefixTable"), &keys, &errors);
    QHash<QString, Span> ids;
    for (int part = 0; part < LeafPartCount; ++part) {
        ScanRecords(texts.parts[size_t(part)], part, tf::RecordSeparator, tf::IdEnd,
                    QStringLiteral("LeafTable part %1").arg(part + 1), &ids, &errors);
    }
    if (ids.size() != expected.size()) {
        errors.add(QStringLiteral("the LeafTable parts hold %1 records, %2 expected")
                       .arg(ids.size())
                       .arg(expected.size()));
    }

    for (const TableRecord& record : expected) {
        const QString who = QStringLiteral("cid %1 (line %2)").arg(record.id).arg(record.line);
        const auto span = ids.constFind(record.id);
        if (span == ids.constEnd()) {
            errors.add(who + QStringLiteral(": no record"));
            continue;
        }
        if (span->part != record.part) {
            errors.add(who + QStringLiteral(": in part %1, expected in part %2")
                                 .arg(span->part + 1)
                                 .arg(record.part + 1));
        }
        const LeafRecord leaf =
            FindLeafRecord(SpanText(texts.parts[size_t(span->part)], *span), record.id);
        if (!leaf.found || !leaf.complete || leaf.prefixKey != record.prefixKey) {
            errors.add(who + QStringLiteral(": record does not read back"));
            continue;
        }
        const auto keySpan = keys.constFind(leaf.prefixKey);
        const QString prefix =
            keySpan == keys.constEnd()
                ? QString()
                : LookupPrefix(SpanText(texts.prefixTable, *keySpan), leaf.prefixKey);
        const QString leafText = DecodeTableText(leaf.leafText);
        const QString path = CategoryPathText(prefix, leafText);
        if (path != record.path) {
            errors.add(
                who +
                QStringLiteral(": reads back as \"%1\", expected \"%2\"").arg(path, record.path));
            continue;
        }
        if (IsBlank(prefix) || IsBlank(leafText))
            errors.add(who + QStringLiteral(": a blank half; the batch query would show nothing"));

        if (!fullSearch)
            continue;
        int foundIn = -1;
        LeafRecord whole;
        for (int part = 0; part < LeafPartCount && foundIn < 0; ++part) {
            whole = FindLeafRecord(texts.parts[size_t(part)], record.id);
            if (whole.found)
                foundIn = part;
        }
        const QString wholePrefix = LookupPrefix(texts.prefixTable, whole.prefixKey);
        if (foundIn != record.part || !whole.complete || whole.prefixKey != leaf.prefixKey ||
            whole.leafText != leaf.leafText || wholePrefix != prefix) {
            errors.add(who + QStringLiteral(": a search of the whole tables finds another record"));
        }
    }
    return errors.take();
}

} // namespace limu::tools

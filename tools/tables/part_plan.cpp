#include "tools/tables/part_plan.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace limu::tools {

namespace {

// Deals count items from offset over the parts [firstPart, LeafPartCount), as evenly as whole
// numbers allow, earlier parts taking the odd ones.
void DealEvenly(const QList<qsizetype>& order, qsizetype offset, int firstPart,
                Placement* placement) {
    const qsizetype count = order.size() - offset;
    const int partCount = LeafPartCount - firstPart;
    qsizetype at = offset;
    for (int k = 0; k < partCount; ++k) {
        const qsizetype share = count / partCount + (k < count % partCount ? 1 : 0);
        for (qsizetype j = 0; j < share; ++j)
            placement->parts[size_t(firstPart + k)].append(order[at++]);
    }
}

} // namespace

Placement PlaceLeaves(const QList<LeafPath>& leaves, const PartPlan& plan) {
    Placement placement;
    QHash<QString, qsizetype> byId;
    for (qsizetype i = 0; i < leaves.size(); ++i)
        byId.insert(leaves[i].id, i);

    QList<qsizetype> order;
    order.reserve(leaves.size());
    QSet<qsizetype> placedFirst;
    int unknown = 0;
    for (const QString& id : plan.firstIds) {
        const auto found = byId.constFind(id);
        if (found == byId.constEnd()) {
            ++unknown;
            continue;
        }
        if (placedFirst.contains(*found))
            continue;
        placedFirst.insert(*found);
        order.append(*found);
    }
    if (unknown > 0) {
        placement.warnings.append(
            QStringLiteral("%1 listed id(s) are not leaves of this tree and were skipped")
                .arg(unknown));
    }
    const qsizetype firstCount = order.size();
    for (qsizetype i = 0; i < leaves.size(); ++i) {
        if (!placedFirst.contains(i))
            order.append(i);
    }

    if (!plan.sizes.isEmpty()) {
        qsizetype total = 0;
        for (qsizetype size : plan.sizes)
            total += size;
        if (plan.sizes.size() != LeafPartCount - 1 || total > order.size()) {
            placement.errors.append(QStringLiteral("part sizes must be three counts for parts 1 "
                                                   "to 3 that add up to at most %1")
                                        .arg(order.size()));
            return placement;
        }
        qsizetype at = 0;
        for (int k = 0; k < LeafPartCount; ++k) {
            const qsizetype share = k < LeafPartCount - 1 ? plan.sizes[k] : order.size() - at;
            for (qsizetype j = 0; j < share; ++j)
                placement.parts[size_t(k)].append(order[at++]);
        }
        return placement;
    }
    if (!plan.firstIds.isEmpty()) {
        for (qsizetype j = 0; j < firstCount; ++j)
            placement.parts[0].append(order[j]);
        DealEvenly(order, firstCount, 1, &placement);
        return placement;
    }
    DealEvenly(order, 0, 0, &placement);
    return placement;
}

IdList ParseIdList(const QString& text) {
    IdList list;
    const QStringList lines = text.split(QLatin1Char('\n'));
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+$"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        const qsizetype comment = line.indexOf(QLatin1Char('#'));
        if (comment >= 0)
            line.truncate(comment);
        const QStringList words = line.split(separators, Qt::SkipEmptyParts);
        for (const QString& word : words) {
            if (decimal.match(word).hasMatch())
                list.ids.append(word);
            else
                list.errors.append(
                    QStringLiteral("line %1: \"%2\" is not a category id").arg(i + 1).arg(word));
        }
    }
    return list;
}

std::optional<QList<qsizetype>> ParsePartSizes(const QString& text) {
    QList<qsizetype> parsed;
    const QStringList words = text.split(QLatin1Char(','));
    for (const QString& word : words) {
        bool ok = false;
        const qlonglong value = word.toLongLong(&ok);
        if (!ok || value < 0)
            return std::nullopt;
        parsed.append(qsizetype(value));
    }
    if (parsed.size() != LeafPartCount - 1)
        return std::nullopt;
    return parsed;
}

} // namespace limu::tools

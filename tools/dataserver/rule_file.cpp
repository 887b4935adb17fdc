#include "tools/dataserver/rule_file.h"

#include "query/server_protocol.h"
#include "tools/common/gbk.h"
#include "tools/common/utf8_file.h"

#include <QSet>

namespace limu::tools {

namespace {

// The program takes a body as a rule response only when it holds this marker; slot 99 carries
// nothing the program reads, so the marker rides there.
const QString MarkerPair = protocol::RuleMarker + QStringLiteral("#99#");

bool Unescape(QStringView raw, QString* value) {
    value->clear();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c != QLatin1Char('\\')) {
            value->append(c);
            continue;
        }
        // Steps onto the escaped character, so a doubled backslash is consumed as a pair and an n
        // after it stays a plain n. A backslash at the end of the value has nothing to escape and
        // fails; value then holds only the part read so far.
        if (++i == raw.size())
            return false;
        switch (raw[i].unicode()) {
        case 'n':
            value->append(QLatin1Char('\n'));
            break;
        case 'r':
            value->append(QLatin1Char('\r'));
            break;
        case 't':
            value->append(QLatin1Char('\t'));
            break;
        case 's':
            value->append(QLatin1Char(' '));
            break;
        case '\\':
            value->append(QLatin1Char('\\'));
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace

RuleFile ParseRuleFile(const QString& text) {
    RuleFile rules;
    rules.response = MarkerPair;
    QSet<int> seen;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringView line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (i == 0 && line.startsWith(QChar(0xFEFF)))
            line = line.mid(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString where = QStringLiteral("line %1: ").arg(i + 1);
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        bool ok = false;
        const int slot = equals < 0 ? -1 : line.left(equals).toInt(&ok);
        if (!ok || slot < 0 || slot > 99) {
            rules.errors.append(where + QStringLiteral("expected <slot 0-99>=<value>"));
            continue;
        }
        if (seen.contains(slot)) {
            rules.errors.append(where + QStringLiteral("slot %1 is set twice").arg(slot));
            continue;
        }
        seen.insert(slot);
        QString value;
        if (!Unescape(line.mid(equals + 1), &value)) {
            rules.errors.append(where +
                                QStringLiteral("unknown escape; use \\n \\r \\t \\s or \\\\"));
            continue;
        }
        if (value.contains(QLatin1Char('#'))) {
            rules.errors.append(where + QStringLiteral("a value cannot hold \"#\""));
            continue;
        }
        if (FirstUnstorableInGbk(value) >= 0) {
            rules.errors.append(where +
                                QStringLiteral("the value has a character without GBK form"));
            continue;
        }
        rules.response += value + QLatin1Char('#') + QString::number(slot) + QLatin1Char('#');
    }
    return rules;
}

RuleFile ReadRuleFile(const QString& path) {
    const Utf8File file = ReadUtf8File(path);
    if (!file.error.isEmpty()) {
        RuleFile failed;
        failed.errors.append(file.error);
        return failed;
    }
    RuleFile rules = ParseRuleFile(file.text);
    for (QString& error : rules.errors)
        error.prepend(path + QStringLiteral(": "));
    return rules;
}

} // namespace limu::tools

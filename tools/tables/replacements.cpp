#include "tools/tables/replacements.h"

namespace limu::tools {

namespace {

bool ParseCodeUnit(QStringView text, char16_t* unit) {
    if (!text.startsWith(QLatin1String("U+")) || text.size() < 3 || text.size() > 6)
        return false;
    bool ok = false;
    const uint value = text.mid(2).toUInt(&ok, 16);
    if (!ok || value > 0xFFFF || QChar::isSurrogate(char32_t(value)))
        return false;
    *unit = char16_t(value);
    return true;
}

} // namespace

bool ParseReplacement(const QString& text, Replacement* replacement) {
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0)
        return false;
    Replacement parsed;
    if (!ParseCodeUnit(QStringView(text).left(equals), &parsed.from))
        return false;
    const QStringView to = QStringView(text).mid(equals + 1);
    if (!to.isEmpty()) {
        char16_t unit = 0;
        if (!ParseCodeUnit(to, &unit))
            return false;
        parsed.to = QString(QChar{unit});
    }
    *replacement = parsed;
    return true;
}

QString ApplyReplacements(QString name, const Replacements& replacements) {
    for (const Replacement& replacement : replacements)
        name.replace(QChar{replacement.from}, replacement.to);
    return name;
}

} // namespace limu::tools

#pragma once

#include <QList>
#include <QString>

namespace limu::tools {

// Character replacements applied to every category name before anything else, for characters
// the table files cannot hold (a no-break space has no GBK form, for one).
struct Replacement {
    char16_t from = 0;
    QString to; // may be empty: the character is then removed
};

using Replacements = QList<Replacement>;

// Parses "U+00A0=U+0020" (or "U+00A0=" to remove the character). False on any other form.
bool ParseReplacement(const QString& text, Replacement* replacement);

QString ApplyReplacements(QString name, const Replacements& replacements);

} // namespace limu::tools

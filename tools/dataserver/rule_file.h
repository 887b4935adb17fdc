#pragma once

#include <QString>
#include <QStringList>

namespace limu::tools {

// The rules file is the maintainer's form of the rule response: one slot a line,
// "<slot>=<value>", the value running to the end of the line exactly as written (spaces
// count). "\n", "\r", "\t", "\s" (space) and "\\" stand for what they name. Lines that begin
// with "#" are comments, blank lines are skipped. A value cannot hold "#": the response uses
// it as its separator.
struct RuleFile {
    QString response; // "get_lm2#99#" followed by "value#slot#" for every line, in file order
    QStringList errors;
};

RuleFile ParseRuleFile(const QString& text);
RuleFile ReadRuleFile(const QString& path); // UTF-8

} // namespace limu::tools

#pragma once

#include <QStringList>

namespace limu::tools {

// limu-tables find TEXT: the leaves whose path holds the text, as the program's window finds
// them, one "id<TAB>path" a line.
int FindCommand(const QStringList& arguments);

// limu-tables suggest [TITLE]: the leaves suggested for a title, or, without one, for every
// line of standard input, one line of tab-separated ids per title.
int SuggestCommand(const QStringList& arguments);

} // namespace limu::tools

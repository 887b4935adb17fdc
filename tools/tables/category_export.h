#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace limu::tools {

// One line of the marketplace's category export: cid,parent_cid,'name',is_parent, optionally
// followed by ",normal" or ",deleted", the category's status (limu-tables fetch writes it).
struct Category {
    QString id;
    QString parentId; // "0" for a top-level category
    QString name;     // as exported, quotes removed, nothing trimmed
    bool isParent = false;
    bool deleted = false; // status "deleted": retired by the marketplace, no longer offered
    int line = 0;         // 1-based line number in the export
};

struct CategoryExport {
    QList<Category> categories; // in file order
    QStringList errors;         // one text per malformed line, naming the line
};

// The export as text (already decoded). Blank lines and lines that begin with "#" (notes in
// hand-written lists; no export line can begin so) are skipped. The name runs from the quote
// after the second comma to the quote before the last comma, so quotes and commas inside a name
// survive. A status after the flag is taken off first.
CategoryExport ParseCategoryExport(const QString& text);

// Reads and decodes a UTF-8 export file; an unreadable file or invalid UTF-8 is an error.
CategoryExport ReadCategoryExport(const QString& path);

} // namespace limu::tools

#pragma once

#include "base/status.h"
#include "tools/tables/category_export.h"

#include <QFile>
#include <QList>
#include <QString>

namespace limu::tools {

// One answered call of the walk: a parent and all its children.
struct JournalEntry {
    QString parentId;
    QList<Category> children;
};

struct JournalContents {
    QList<JournalEntry> entries; // in the order they were answered
    QString error;               // a damaged journal, naming its line
};

// The walk's checkpoint: one line of JSON for each answered parent, appended and handed to the
// system as soon as the answer is in, so that whatever ends the process (a kill included) loses
// at most the calls still under way. A last line cut short by the end of the process is
// dropped when it is read back; any other damage is an error.
JournalContents ReadJournal(const QString& path);

class FetchJournal {
public:
    // Opens path for appending, first cutting off a last line that was cut short.
    Status open(const QString& path);
    Status append(const JournalEntry& entry);
    // Closes the file, which Windows would not let anyone remove while it is open.
    void close();

private:
    QFile file_;
};

} // namespace limu::tools

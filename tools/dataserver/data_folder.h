#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace limu::tools {

// A file to send: its bytes and content type.
struct StaticFile {
    bool found = false;
    QByteArray body;
    QByteArray contentType;
};

// The path of an existing regular file inside root for a request path ("a/b.txt", already
// percent-decoded), or the empty text. Refused: segments that begin with "." (so "..", "."
// and every dotfile or dot-folder), backslashes, NUL, and anything whose real location
// (symbolic links resolved) lies outside root or in a dot-folder. Empty segments ("a//b") are
// skipped.
QString ResolveInside(const QString& root, const QString& requestPath);

// Reads a file for sending. HTML pages (.htm, .html, .asp) are kept in UTF-8 and sent in the
// charset they declare: a page that declares charset=gbk (in any case, quoted or not) is sent
// GBK-encoded, as the marketplace's desktop pages are; every other page is sent as UTF-8. Text
// files (.txt) are sent as they are, labelled GBK: the table files and the version file are written
// that way. Files of other kinds are not served.
StaticFile ReadStaticFile(const QString& filePath);

} // namespace limu::tools

#include <QDateTime>
#include <QHash>
#include <QList>
#include <functional>
#include <memory>

namespace limu::tools {

// The five table files of one publication, read together.
struct TableSet {
    QString generation; // from the manifest (or, without one, the files): the same set, the same
    QString folder;     // the real folder it was read from
    QList<QByteArray> bodies; // in the order of the names; empty where a file was missing
    QList<bool> present;
    QDateTime published; // the newest of the files' times
};

struct TableSetRead {
    std::shared_ptr<const TableSet> set; // null when the folder holds no whole set now
    QString problem;
};

// Reads the files names of folder (symbolic links resolved) as one set. With the build's
// manifest beside them every file must be there and match it, so that a set being written
// over an old one is refused; a folder without one (tables from elsewhere) is taken as it is.
TableSetRead ReadTableSet(const QString& folder, const QStringList& names);

// Which set answers a table request. A new publication is noticed on the next request (a
// folder that now holds other files, or a link that now names another folder) and served only
// once it reads whole; until then the set before it goes on. A client's request for the first
// table (the PrefixTable, which every lookup reads first) gets the newest set, and that set
// then answers the same client address's part requests while it asks again within pinSeconds
// of its last table request, so the parts a query or a batch run reads later come from the set
// of its first table. An older set is dropped once no client holds it, and holdSeconds after it
// was replaced in any case.
class TableSets {
public:
    TableSets(QString folder, QStringList names, int pinSeconds, int holdSeconds,
              std::function<void(const QString&)> log);

    // The set for this request, or null when no set could ever be read (then: 404).
    std::shared_ptr<const TableSet> setFor(const QString& client, bool firstTable,
                                           const QDateTime& now);
    // The newest whole set, without pinning (the static export).
    std::shared_ptr<const TableSet> current(const QDateTime& now);

private:
    struct Pin {
        std::shared_ptr<const TableSet> set;
        QDateTime lastAsked;
    };
    struct Older {
        std::shared_ptr<const TableSet> set;
        QDateTime replacedAt;
    };

    void refresh(const QDateTime& now);
    QByteArray stamp() const; // what changes whenever a publication does

    QString folder_;
    QStringList names_;
    int pinSeconds_;
    int holdSeconds_;
    QByteArray seenStamp_;
    std::shared_ptr<const TableSet> current_;
    QList<Older> older_;
    QHash<QString, Pin> pins_;
    QString lastProblem_;
    std::function<void(const QString&)> log_;
};

} // namespace limu::tools

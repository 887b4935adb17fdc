#include "tools/dataserver/data_folder.h"

#include "tools/common/gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cctype>

namespace limu::tools {

namespace {

// The head of a page, where a charset declaration stands.
constexpr qsizetype CharsetWindow = 2048;

// "charset=gbk", with or without quotes, in any case, ended by anything but a name character.
bool DeclaresGbk(const QByteArray& page) {
    const QByteArray head = page.left(CharsetWindow).toLower();
    for (qsizetype at = head.indexOf("charset="); at >= 0; at = head.indexOf("charset=", at + 1)) {
        qsizetype value = at + 8;
        if (value < head.size() && (head[value] == '"' || head[value] == '\''))
            ++value;
        if (!QByteArrayView(head).sliced(value).startsWith("gbk"))
            continue;
        const qsizetype after = value + 3;
        if (after == head.size() || !(std::isalnum(static_cast<unsigned char>(head[after])) ||
                                      head[after] == '-' || head[after] == '_'))
            return true;
    }
    return false;
}

// Dotfiles and dot-folders (".git", ".env", ".htpasswd") are the maker's, never the site's.
bool HasHiddenSegment(const QStringList& segments) {
    for (const QString& segment : segments) {
        if (segment.startsWith(QLatin1Char('.')))
            return true;
    }
    return false;
}

} // namespace

QString ResolveInside(const QString& root, const QString& requestPath) {
    if (requestPath.contains(QLatin1Char('\\')) || requestPath.contains(QChar(0)))
        return {};
    QStringList kept;
    const QStringList segments = requestPath.split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        if (segment.isEmpty())
            continue;
        kept.append(segment);
    }
    if (kept.isEmpty() || HasHiddenSegment(kept))
        return {};
    const QString rootPath = QFileInfo(root).canonicalFilePath();
    if (rootPath.isEmpty())
        return {};
    const QFileInfo target(rootPath + QLatin1Char('/') + kept.join(QLatin1Char('/')));
    const QString real = target.canonicalFilePath();
    if (real.isEmpty() || !target.isFile())
        return {};
    // The folder's own name is a prefix of its siblings' ("site", "site-old"): compare with the
    // separator after it.
    if (!real.startsWith(rootPath + QLatin1Char('/')))
        return {};
    if (HasHiddenSegment(real.mid(rootPath.size() + 1).split(QLatin1Char('/'))))
        return {};
    return real;
}

StaticFile ReadStaticFile(const QString& filePath) {
    StaticFile file;
    const QString suffix = QFileInfo(filePath).suffix();
    const bool page = suffix == QLatin1String("htm") || suffix == QLatin1String("html") ||
                      suffix == QLatin1String("asp");
    const bool text = suffix == QLatin1String("txt");
    if (!page && !text)
        return file;
    QFile source(filePath);
    if (!source.open(QIODevice::ReadOnly))
        return file;
    const QByteArray bytes = source.readAll();
    if (text) {
        file.found = true;
        file.body = bytes;
        file.contentType = "text/plain; charset=GBK";
        return file;
    }
    if (!DeclaresGbk(bytes)) {
        file.found = true;
        file.body = bytes;
        file.contentType = "text/html; charset=utf-8";
        return file;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return file;
    const std::optional<QByteArray> gbk = StorableGbk(decoded);
    if (!gbk)
        return file;
    file.body = *gbk;
    file.found = true;
    file.contentType = "text/html; charset=GBK";
    return file;
}

} // namespace limu::tools

#include "tools/common/table_manifest.h"

#include <QCryptographicHash>

namespace limu::tools {

TableSetRead ReadTableSet(const QString& folder, const QStringList& names) {
    TableSetRead read;
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty()) {
        read.problem = QStringLiteral("%1 does not exist").arg(folder);
        return read;
    }
    auto set = std::make_shared<TableSet>();
    set->folder = real;
    bool any = false;
    for (const QString& name : names) {
        // As any served file: a regular file really inside the folder, links resolved.
        const QString path = ResolveInside(real, name);
        QFile file(path);
        const bool open = !path.isEmpty() && file.open(QIODevice::ReadOnly);
        set->bodies.append(open ? file.readAll() : QByteArray());
        set->present.append(open);
        any = any || open;
        if (open) {
            const QDateTime modified = QFileInfo(file.fileName()).lastModified();
            if (!set->published.isValid() || modified > set->published)
                set->published = modified;
        }
    }
    QFile manifest(QDir(real).filePath(QLatin1String(TableManifestName)));
    QByteArray generationSource;
    if (manifest.open(QIODevice::ReadOnly)) {
        generationSource = manifest.readAll();
        read.problem = CheckTableManifest(generationSource, names, set->bodies);
        if (!read.problem.isEmpty()) {
            read.problem = QStringLiteral("%1: %2").arg(real, read.problem);
            return read;
        }
    } else if (!any) {
        read.problem = QStringLiteral("%1 holds no table file").arg(real);
        return read;
    } else {
        generationSource = TableManifest(names, set->bodies);
    }
    set->generation = QString::fromLatin1(
        QCryptographicHash::hash(generationSource, QCryptographicHash::Sha256).toHex().left(16));
    read.set = std::move(set);
    return read;
}

TableSets::TableSets(QString folder, QStringList names, int pinSeconds, int holdSeconds,
                     std::function<void(const QString&)> log)
    : folder_(std::move(folder))
    , names_(std::move(names))
    , pinSeconds_(pinSeconds)
    , holdSeconds_(holdSeconds)
    , log_(std::move(log)) {
}

QByteArray TableSets::stamp() const {
    // The real folder and the size and time of every file: a renamed link, a file replaced.
    const QString real = QFileInfo(folder_).canonicalFilePath();
    QByteArray stamp = real.toUtf8();
    QStringList files = names_;
    files.append(QLatin1String(TableManifestName));
    for (const QString& name : files) {
        const QFileInfo info(QDir(real).filePath(name));
        stamp += '|' + QByteArray::number(info.exists() ? info.size() : -1) + ':' +
                 QByteArray::number(info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0);
    }
    return stamp;
}

void TableSets::refresh(const QDateTime& now) {
    const QByteArray stamp = this->stamp();
    if (stamp != seenStamp_) {
        // Noted before the read: a write that ends after it changes the stamp again.
        seenStamp_ = stamp;
        const TableSetRead read = ReadTableSet(folder_, names_);
        if (!read.set) {
            if (read.problem != lastProblem_)
                log_(QStringLiteral("limu-dataserver: tables not switched: %1").arg(read.problem));
            lastProblem_ = read.problem;
        } else if (!current_ || read.set->generation != current_->generation) {
            if (current_)
                older_.append({current_, now});
            current_ = read.set;
            lastProblem_.clear();
            log_(QStringLiteral("limu-dataserver: tables %1 from %2")
                     .arg(current_->generation, current_->folder));
        }
    }
    // Pins lapse after pinSeconds without a request; older sets go when nobody holds them or
    // holdSeconds after they were replaced.
    for (auto pin = pins_.begin(); pin != pins_.end();) {
        if (pin->lastAsked.secsTo(now) >= pinSeconds_)
            pin = pins_.erase(pin);
        else
            ++pin;
    }
    for (qsizetype i = older_.size() - 1; i >= 0; --i) {
        const Older& older = older_[i];
        bool held = false;
        for (const Pin& pin : std::as_const(pins_))
            held = held || pin.set == older.set;
        if (!held || older.replacedAt.secsTo(now) >= holdSeconds_) {
            for (auto pin = pins_.begin(); pin != pins_.end();) {
                if (pin->set == older.set)
                    pin = pins_.erase(pin);
                else
                    ++pin;
            }
            older_.removeAt(i);
        }
    }
}

std::shared_ptr<const TableSet> TableSets::current(const QDateTime& now) {
    refresh(now);
    return current_;
}

std::shared_ptr<const TableSet> TableSets::setFor(const QString& client, bool firstTable,
                                                  const QDateTime& now) {
    refresh(now);
    if (pinSeconds_ <= 0 || client.isEmpty() || !current_)
        return current_;
    if (firstTable) {
        pins_.insert(client, Pin{current_, now});
        return current_;
    }
    const auto pin = pins_.find(client);
    if (pin == pins_.end())
        return current_;
    pin->lastAsked = now;
    return pin->set;
}

} // namespace limu::tools

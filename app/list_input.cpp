#include "app/list_input.h"

#include "text/text_rules.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace limu {

bool IsListFilePath(const QString& path) {
    const QString trimmed = TrimBlanks(path);
    return trimmed.contains(QLatin1String(".txt")) || trimmed.contains(QLatin1String(".csv"));
}

QString ListFileFilters() {
    return QStringLiteral("商品网址文件(*.txt);;商品网址文件(*.csv)");
}

QString DroppedListFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1)
        return QString();
    const QUrl url = mime->urls().constFirst();
    if (!url.isLocalFile() || !IsListFilePath(url.toLocalFile()))
        return QString();
    return url.toLocalFile();
}

ListFileDrop::ListFileDrop(QWidget* window, std::function<bool()> ready,
                           std::function<void(const QString& path)> take)
    : QObject(window)
    , ready_(std::move(ready))
    , take_(std::move(take)) {
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    // Text boxes take drops of their own, and a file's drag carries its name as text too.
    const QList<QLineEdit*> boxes = window->findChildren<QLineEdit*>();
    for (QLineEdit* box : boxes)
        box->installEventFilter(this);
}

bool ListFileDrop::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    auto* drop = static_cast<QDropEvent*>(event);
    const QString path = DroppedListFile(drop->mimeData());
    if (path.isEmpty() || !ready_() || !(drop->possibleActions() & Qt::CopyAction))
        return QObject::eventFilter(watched, event); // a text box may still take it as text
    // Read, never taken: a drop accepted as a move would let the file manager delete the file.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop)
        QTimer::singleShot(0, this, [this, path] {
            if (ready_())
                take_(path);
        });
    return true;
}

} // namespace limu

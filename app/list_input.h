#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QMimeData;
class QWidget;

namespace limu {

// The list file's path test, however the file came (picked in the dialog or dropped): the
// path, trimmed of blanks, contains ".txt" or ".csv", exactly and in lower case.
bool IsListFilePath(const QString& path);

// The filters of the list dialog: "商品网址文件(*.txt)" first, then the same for .csv files.
QString ListFileFilters();

// The path of the one local list file that mime data carries; empty for anything else
// (several files, a web address, a file of another kind).
QString DroppedListFile(const QMimeData* mime);

// Lets a window take a list file dropped anywhere on it. While ready() holds, a drag carrying
// one list file is accepted and its drop hands the path to take(), once the drop is over, so
// the dragging program is not kept waiting while the list runs. The window's text boxes
// still take dragged text; only the list file is the window's.
class ListFileDrop : public QObject {
    Q_OBJECT
public:
    ListFileDrop(QWidget* window, std::function<bool()> ready,
                 std::function<void(const QString& path)> take);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> ready_;
    std::function<void(const QString& path)> take_;
};

} // namespace limu

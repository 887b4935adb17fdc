#include "tests/support/category_tree.h"

#include <QHash>
#include <QStringView>

namespace limu::test {

QList<TreeLeaf> ReadTreeLeaves(const QString& text) {
    struct Node {
        QString parent;
        QString name;
        bool isParent = false;
    };
    QHash<QString, Node> nodes;
    QStringList order;
    for (const QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype first = line.indexOf(u',');
        const qsizetype second = line.indexOf(u',', first + 1);
        const qsizetype last = line.lastIndexOf(u',');
        if (first < 0 || second < 0 || last <= second + 2)
            continue;
        const QString id = line.left(first).toString();
        const QStringView flag = line.mid(last + 1);
        nodes.insert(id, Node{line.mid(first + 1, second - first - 1).toString(),
                              line.mid(second + 2, last - second - 3).toString(),
                              flag.startsWith(u'1')});
        order.append(id);
    }
    QList<TreeLeaf> leaves;
    for (const QString& id : order) {
        if (nodes[id].isParent)
            continue;
        TreeLeaf leaf{id, {}};
        for (QString at = id; nodes.contains(at) && leaf.levels.size() < 10; at = nodes[at].parent)
            leaf.levels.prepend(nodes[at].name);
        leaves.append(leaf);
    }
    return leaves;
}

} // namespace limu::test

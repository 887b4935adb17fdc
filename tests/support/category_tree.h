#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace limu::test {

struct TreeLeaf {
    QString id;
    QStringList levels; // top level first
};

// The leaves of the category export, one category a line: "cid,parent_cid,'name',is_parent".
QList<TreeLeaf> ReadTreeLeaves(const QString& text);

} // namespace limu::test

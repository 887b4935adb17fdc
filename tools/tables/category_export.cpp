#include "tools/tables/category_export.h"

#include "tools/common/decimal.h"
#include "tools/common/utf8_file.h"

namespace limu::tools {

namespace {

const QLatin1String NormalStatus(",normal");
const QLatin1String DeletedStatus(",deleted");

QString LineError(int line, const QString& what) {
    return QStringLiteral("line %1: %2").arg(line).arg(what);
}

} // namespace

CategoryExport ParseCategoryExport(const QString& text) {
    CategoryExport result;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNumber = int(i) + 1;
        QStringView line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (i == 0 && line.startsWith(QChar(0xFEFF)))
            line = line.mid(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;

        const qsizetype firstComma = line.indexOf(QLatin1Char(','));
        const qsizetype secondComma =
            firstComma < 0 ? -1 : line.indexOf(QLatin1Char(','), firstComma + 1);
        if (secondComma < 0) {
            result.errors.append(LineError(lineNumber, QStringLiteral("fewer than four fields")));
            continue;
        }
        const QStringView id = line.left(firstComma);
        const QStringView parentId = line.mid(firstComma + 1, secondComma - firstComma - 1);
        QStringView rest = line.mid(secondComma + 1);
        bool deleted = false;
        if (rest.endsWith(NormalStatus)) {
            rest.chop(NormalStatus.size());
        } else if (rest.endsWith(DeletedStatus)) {
            rest.chop(DeletedStatus.size());
            deleted = true;
        }
        const bool flagged =
            rest.endsWith(QLatin1String("',0")) || rest.endsWith(QLatin1String("',1"));
        if (!rest.startsWith(QLatin1Char('\'')) || rest.size() < 4 || !flagged) {
            result.errors.append(
                LineError(lineNumber,
                          QStringLiteral("expected 'name',0 or 'name',1 after the second comma")));
            continue;
        }
        if (!IsDecimal(id) || !IsDecimal(parentId)) {
            result.errors.append(
                LineError(lineNumber, QStringLiteral("cid and parent_cid must be decimal")));
            continue;
        }
        Category category;
        category.id = id.toString();
        category.parentId = parentId.toString();
        category.name = rest.mid(1, rest.size() - 4).toString();
        category.isParent = rest.endsWith(QLatin1Char('1'));
        category.deleted = deleted;
        category.line = lineNumber;
        result.categories.append(category);
    }
    return result;
}

CategoryExport ReadCategoryExport(const QString& path) {
    const Utf8File file = ReadUtf8File(path);
    if (!file.error.isEmpty()) {
        CategoryExport failed;
        failed.errors.append(file.error);
        return failed;
    }
    return ParseCategoryExport(file.text);
}

} // namespace limu::tools

#include "tools/tables/plan_options.h"

#include <QFile>

namespace limu::tools {

PlanOptions::PlanOptions()
    : replace(QStringLiteral("replace"),
              QStringLiteral("Replace a character in every name, e.g. U+00A0=U+0020 (repeatable;\n"
                             "U+XXXX= drops it)."),
              QStringLiteral("U+XXXX=U+YYYY"))
    , first(QStringLiteral("first"),
            QStringLiteral("File of most-queried ids: these leaves go first (into part 1 unless\n"
                           "--split says otherwise)."),
            QStringLiteral("file"))
    , split(QStringLiteral("split"),
            QStringLiteral("Records of parts 1, 2 and 3; part 4 takes the rest."),
            QStringLiteral("n1,n2,n3")) {
}

void PlanOptions::addTo(QCommandLineParser* parser) const {
    parser->addOptions({replace, first, split});
}

PlanChoice ReadPlanOptions(const QCommandLineParser& parser, const PlanOptions& options) {
    PlanChoice choice;
    for (const QString& text : parser.values(options.replace)) {
        Replacement replacement;
        if (!ParseReplacement(text, &replacement)) {
            choice.error = QStringLiteral("--replace takes U+XXXX=U+YYYY, not %1").arg(text);
            return choice;
        }
        choice.replacements.append(replacement);
    }
    if (parser.isSet(options.split)) {
        const std::optional<QList<qsizetype>> sizes = ParsePartSizes(parser.value(options.split));
        if (!sizes) {
            choice.error = QStringLiteral("--split takes three counts, n1,n2,n3");
            return choice;
        }
        choice.plan.sizes = *sizes;
    }
    if (parser.isSet(options.first)) {
        QFile file(parser.value(options.first));
        if (!file.open(QIODevice::ReadOnly)) {
            choice.error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
            return choice;
        }
        const IdList list = ParseIdList(QString::fromUtf8(file.readAll()));
        choice.plan.firstIds = list.ids;
        if (!list.errors.isEmpty())
            choice.error = QStringLiteral("%1: %2").arg(file.fileName(),
                                                        list.errors.join(QStringLiteral("; ")));
    }
    return choice;
}

} // namespace limu::tools

#pragma once

#include "tools/tables/part_plan.h"
#include "tools/tables/replacements.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

namespace limu::tools {

// --replace, --first and --split, which build and diff read alike.
struct PlanOptions {
    QCommandLineOption replace;
    QCommandLineOption first;
    QCommandLineOption split;

    PlanOptions();
    void addTo(QCommandLineParser* parser) const;
};

struct PlanChoice {
    Replacements replacements;
    PartPlan plan;
    QString error; // names the option or the file
};

PlanChoice ReadPlanOptions(const QCommandLineParser& parser, const PlanOptions& options);

} // namespace limu::tools

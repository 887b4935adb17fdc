#pragma once

#include <QMap>
#include <QString>
#include <benchmark/benchmark.h>
#include <vector>

namespace limu::bench {

// Keeps each run's time per iteration, to print the ratios after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter()
        : ConsoleReporter(OO_Tabular) {} // no colours: the output goes into files and logs

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                nsPerIteration[QString::fromStdString(run.benchmark_name())] =
                    run.GetAdjustedRealTime() * 1e9 /
                    benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    QMap<QString, double> nsPerIteration;
};

} // namespace limu::bench

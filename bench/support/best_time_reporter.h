// Keeps the best real time per iteration of every benchmark (the run least disturbed by other
// work on the machine), so a benchmark can print ratios against its baseline at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace tmzbench {

class BestTimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.iterations > 0 && run.run_type == Run::RT_Iteration && !run.error_occurred) {
                const double perIteration = run.real_accumulated_time / static_cast<double>(run.iterations);
                const auto found = seconds.find(run.run_name.str());
                if (found == seconds.end() || perIteration < found->second) seconds[run.run_name.str()] = perIteration;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration of the named run; 0 when it did not run.
    double of(const std::string& name) const {
        const auto found = seconds.find(name);
        return found == seconds.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> seconds;
};

}  // namespace tmzbench

#include "Ratio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <vector>

namespace tarvell::bench {
namespace {

struct Comparison {
    std::string subject;
    std::string reference;
    double target = 0.0;
};

std::vector<Comparison>& Comparisons() {
    static std::vector<Comparison> list;
    return list;
}

// Console output as usual, and the time per iteration of every run kept by name.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                nsPerIteration[run.benchmark_name()] =
                    run.GetAdjustedRealTime() *
                    benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                    benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
    std::map<std::string, double> nsPerIteration;
};

} // namespace

void CompareTo(const std::string& subject, const std::string& reference, double target) {
    Comparisons().push_back({subject, reference, target});
}

int RunBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool over = false;
    for (const Comparison& c : Comparisons()) {
        auto s = reporter.nsPerIteration.find(c.subject);
        auto r = reporter.nsPerIteration.find(c.reference);
        if (s == reporter.nsPerIteration.end() || r == reporter.nsPerIteration.end() ||
            r->second <= 0.0)
            continue;
        const double ratio = s->second / r->second;
        if (c.target > 0.0) {
            const bool met = ratio <= c.target;
            over = over || !met;
            std::printf("ratio %s / %s = %.2f (target <= %.2f: %s)\n", c.subject.c_str(),
                        c.reference.c_str(), ratio, c.target, met ? "met" : "NOT MET");
        } else {
            std::printf("ratio %s / %s = %.2f\n", c.subject.c_str(), c.reference.c_str(), ratio);
        }
    }
    // Timings vary from machine to machine, so a missed target stops nothing here; it shows in
    // the exit status, which make bench reports once every benchmark has run.
    return over ? 3 : 0;
}

} // namespace tarvell::bench

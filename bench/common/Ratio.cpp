#include "Ratio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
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

double Nanoseconds(const benchmark::BenchmarkReporter::Run& run) {
    return run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
           benchmark::GetTimeUnitMultiplier(run.time_unit);
}

// Console output as usual, and the time per iteration of each benchmark kept by name: the
// fastest of its repetitions, since a shared machine only ever adds time; the median when only
// the aggregates are reported.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                const auto [it, added] = fastest.try_emplace(name, Nanoseconds(run));
                if (!added)
                    it->second = std::min(it->second, Nanoseconds(run));
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
                       run.aggregate_unit == benchmark::kTime) {
                median[name] = Nanoseconds(run);
            }
        }
    }
    std::optional<double> NsPerIteration(const std::string& name) const {
        if (auto f = fastest.find(name); f != fastest.end())
            return f->second;
        if (auto m = median.find(name); m != median.end())
            return m->second;
        return std::nullopt;
    }

private:
    std::map<std::string, double> fastest;
    std::map<std::string, double> median;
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
        const std::optional<double> s = reporter.NsPerIteration(c.subject);
        const std::optional<double> r = reporter.NsPerIteration(c.reference);
        if (!s || !r || *r <= 0.0)
            continue;
        const double ratio = *s / *r;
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

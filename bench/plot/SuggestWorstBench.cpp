// The suggested bottom for the three channels of a record, as `tarvell-cli info` and the
// window ask for it, on the worst records known: those of hostile shape (the blow on the first
// sample, a late trigger whose echo the record's end cuts) and the seeds of fuzz_suggest, the
// slowest inputs its runs found among them. The target is on the slowest record: its three
// suggestions within 20 ms, each record timed as the fastest of several runs, since a shared
// machine only ever adds time.
#include "data/FileData.h"
#include "plot/SuggestBottom.h"

#include "Ratio.h"
#include "fuzz/SuggestInput.h"
#include "support/SuggestRecords.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace data = tarvell::data;
namespace plot = tarvell::plot;

constexpr double kTargetMs = 20.0;
constexpr int kTimings = 20;

struct Worst {
    std::string name;
    std::unique_ptr<data::FileData> record;
};

std::vector<Worst>& Records() {
    static std::vector<Worst> records;
    return records;
}

void LoadRecords() {
    for (const auto& r : tarvell::test::SuggestRecords()) {
        auto record = std::make_unique<data::FileData>();
        if (data::ParsePt(r.file.Build(), *record).ok())
            Records().push_back({r.name, std::move(record)});
    }
    std::vector<std::filesystem::path> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(TARVELL_SUGGEST_SEEDS))
        seeds.push_back(entry.path());
    std::sort(seeds.begin(), seeds.end());
    for (const auto& path : seeds) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        Records().push_back({"seed " + path.filename().string(),
                             std::move(tarvell::fuzz::ReadSuggestInput(bytes).record)});
    }
}

void ThreeChannels(const data::FileData& record) {
    for (std::int32_t c = 0; c < data::kChannels; ++c)
        benchmark::DoNotOptimize(plot::SuggestForChannel(record, c));
}

double FastestMs(const data::FileData& record) {
    double fastest = 1e300;
    for (int i = 0; i < kTimings; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ThreeChannels(record);
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        fastest = std::min(fastest, took.count());
    }
    return fastest;
}

// Prints each record's time and the slowest; false when the slowest misses the target.
bool Judge() {
    std::printf("Three channels' suggested bottoms on the worst records (fastest of %d runs):\n",
                kTimings);
    double slowest = 0.0;
    std::string which;
    for (const Worst& w : Records()) {
        const double ms = FastestMs(*w.record);
        std::printf("  %-48s %8.3f ms\n", w.name.c_str(), ms);
        if (ms > slowest) {
            slowest = ms;
            which = w.name;
        }
    }
    const bool met = slowest <= kTargetMs;
    std::printf("slowest: %s, %.3f ms (target <= %.0f ms: %s)\n\n", which.c_str(), slowest,
                kTargetMs, met ? "met" : "NOT MET");
    return met;
}

void BM_ThreeChannels(benchmark::State& state) {
    const data::FileData& record = *Records()[static_cast<std::size_t>(state.range(0))].record;
    for (auto _ : state)
        ThreeChannels(record);
}

} // namespace

int main(int argc, char** argv) {
    LoadRecords();
    const bool met = Judge();
    for (std::size_t i = 0; i < Records().size(); ++i)
        benchmark::RegisterBenchmark(("BM_ThreeChannels/" + Records()[i].name).c_str(),
                                     BM_ThreeChannels)
            ->Arg(static_cast<std::int64_t>(i));
    const int result = tarvell::bench::RunBenchmarks(argc, argv);
    return met ? result : 3;
}

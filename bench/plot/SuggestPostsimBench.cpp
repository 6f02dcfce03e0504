// The suggested bottom on posts of the lumped-mass model (tarvell-postsim): coverage, share
// within ±0.10 m, share of wrong suggestions, by class, and the targets, which fail the run when
// missed. The report is made on the frozen evaluation set, which the method never saw; it was
// developed on seeds 1..300, 2001..2300 and 3001..3300 (`--first-seed N --posts M --verbose`,
// which also prints every trace's suggestion and evidence).
#include "data/FileData.h"
#include "plot/SuggestBottom.h"

#include "Ratio.h"
#include "SuggestTally.h"
#include "postsim/PostRecord.h"
#include "postsim/PostSim.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace {

namespace data = tarvell::data;
namespace plot = tarvell::plot;
namespace postsim = tarvell::postsim;
using tarvell::bench::SuggestTally;

// Targets on the frozen set: of the traces with a toe echo at least 5 times the noise, this
// share within the band; of all suggestions, at most this share outside it.
constexpr double kStrongWithinTarget = 90.0;
constexpr double kWrongTarget = 5.0;
constexpr double kStrongEcho = 5.0;

std::vector<std::unique_ptr<data::FileData>>& Records() {
    static std::vector<std::unique_ptr<data::FileData>> records;
    return records;
}

// Returns whether the targets were met.
bool Evaluate(std::uint64_t firstSeed, int posts, bool verbose) {
    SuggestTally all, shaft[4], section[2], interval[3], samples[2], material[2], ring[2], drift[2];
    for (int i = 0; i < posts; ++i) {
        const std::uint64_t seed = firstSeed + static_cast<std::uint64_t>(i);
        const postsim::PostTest test = postsim::Simulate(seed);
        const postsim::Post& p = test.post;
        auto record = postsim::MakeRecord(test);
        for (std::int32_t c = 0; c < data::kChannels; ++c) {
            const auto& channel = test.channels[static_cast<std::size_t>(c)];
            const auto& blow = test.blows[static_cast<std::size_t>(c)];
            const auto s = plot::SuggestForChannel(*record, c).bottom;
            const bool strong = channel.toeEchoOverNoise >= kStrongEcho;
            all.Add(s, p.length, strong);
            shaft[p.shaftDamping < 0.3   ? 0
                  : p.shaftDamping < 1.0 ? 1
                  : p.shaftDamping < 2.0 ? 2
                                         : 3]
                .Add(s, p.length, strong);
            section[p.section ? 1 : 0].Add(s, p.length, strong);
            interval[p.intervalUs == 5 ? 0 : p.intervalUs == 8 ? 1 : 2].Add(s, p.length, strong);
            samples[p.sampleCount == 512 ? 0 : 1].Add(s, p.length, strong);
            material[p.material == postsim::Material::Steel ? 0 : 1].Add(s, p.length, strong);
            ring[blow.ringShare > 0.0 ? 1 : 0].Add(s, p.length, strong);
            drift[blow.driftShare > 0.05 ? 1 : 0].Add(s, p.length, strong);
            if (verbose) {
                std::printf("trace %llu %d true %.3f got %.3f conf %.2f z %.1f second %d agree "
                            "%d/%d sections %d toe %.1f%s\n",
                            static_cast<unsigned long long>(seed), c, p.length,
                            s ? s->totalLength : 0.0f, s ? s->confidence : 0.0f,
                            s ? s->echoOverNoise : 0.0f, s ? s->secondEcho : 0,
                            s ? s->channelsAgreeing : 0, s ? s->channelsCompared : 0,
                            s ? s->sectionChangesBefore : 0, channel.toeEchoOverNoise,
                            p.section ? " section" : "");
            }
        }
        Records().push_back(std::move(record));
    }
    std::printf("Suggested bottom on the lumped-mass model: %d posts of seeds %llu..%llu%s, three "
                "blows (traces) each,\nmeasured from the impact peak as a file without markers "
                "is\n",
                posts, static_cast<unsigned long long>(firstSeed),
                static_cast<unsigned long long>(firstSeed + posts - 1),
                firstSeed == postsim::kFrozenFirstSeed ? " (the frozen set)" : "");
    SuggestTally::PrintLegend();
    SuggestTally::PrintHeader();
    all.Print("all");
    shaft[0].Print("shaft damping < 0.3");
    shaft[1].Print("shaft damping 0.3 .. 1");
    shaft[2].Print("shaft damping 1 .. 2");
    shaft[3].Print("shaft damping 2 .. 4");
    section[0].Print("uniform section");
    section[1].Print("changed section above toe");
    interval[0].Print("5 us");
    interval[1].Print("8 us");
    interval[2].Print("10 us");
    samples[0].Print("512 samples");
    samples[1].Print("1024 samples");
    material[0].Print("steel");
    material[1].Print("concrete");
    ring[0].Print("no sensor ring");
    ring[1].Print("sensor ring");
    drift[0].Print("drift below 5 %");
    drift[1].Print("drift 5 .. 20 %");
    const bool met =
        all.StrongWithinShare() >= kStrongWithinTarget && all.WrongShare() <= kWrongTarget;
    std::printf(
        "targets: strong within ±0.10 m >= %.0f %% (%.1f %%), wrong <= %.0f %% (%.1f %%): %s\n\n",
        kStrongWithinTarget, all.StrongWithinShare(), kWrongTarget, all.WrongShare(),
        met ? "met" : "NOT MET");
    return met;
}

void BM_SuggestForChannel(benchmark::State& state) {
    const auto& records = Records();
    std::size_t k = 0;
    for (auto _ : state) {
        const auto& r = *records[k++ % records.size()];
        benchmark::DoNotOptimize(plot::SuggestForChannel(r, 0));
    }
}

BENCHMARK(BM_SuggestForChannel);

} // namespace

// Own options first (--first-seed N, --posts N, --verbose); the rest goes to the benchmark
// library.
int main(int argc, char** argv) {
    auto range = tarvell::bench::ParseSeedRange(argc, argv, postsim::kFrozenFirstSeed,
                                                postsim::kFrozenPosts);
    const bool met = Evaluate(range.firstSeed, range.posts, range.verbose);
    int count = static_cast<int>(range.rest.size());
    const int result = tarvell::bench::RunBenchmarks(count, range.rest.data());
    return met ? result : 3;
}

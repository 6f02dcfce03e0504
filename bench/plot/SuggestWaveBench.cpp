// The suggested bottom on posts of the frequency-domain wave model (tarvell_wavemodel), a model
// written apart from the method: by the kind of toe and of record, with and without the rail's
// bracket, a splice, a cap, by material, and what each confidence label was worth. The targets
// fail the run when missed.
//
// By default the posts are development seeds 1..400 (`--first-seed N --posts M --verbose`, which
// also prints every trace's suggestion and the post's make-up). TARVELL_FROZEN=1 runs the frozen
// evaluation set instead, class tables only: it is run a few times in all, never to tune on.
#include "data/FileData.h"
#include "plot/SuggestBottom.h"

#include "Ratio.h"
#include "SuggestTally.h"
#include "wavemodel/WaveModel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace data = tarvell::data;
namespace plot = tarvell::plot;
namespace wave = tarvell::wavemodel;
using tarvell::bench::SuggestTally;

constexpr std::uint64_t kFirstDevelopmentSeed = 1;
constexpr int kDevelopmentPosts = 400;

// Targets: of the traces whose toe echo stands at least kStrongEcho times above the noise, these
// shares within the band overall and in every kind of toe and of record; of all suggestions, and
// of those labelled 90 % or more, at most these shares outside it.
constexpr double kStrongEcho = 5.0;
constexpr double kStrongWithinTarget = 90.0;
constexpr double kClassWithinTarget = 85.0;
constexpr double kWrongTarget = 3.0;
constexpr double kSureWrongTarget = 1.0;

std::vector<std::unique_ptr<data::FileData>>& Records() {
    static std::vector<std::unique_ptr<data::FileData>> records;
    return records;
}

bool Frozen() {
    const char* frozen = std::getenv("TARVELL_FROZEN");
    return frozen != nullptr && std::strcmp(frozen, "1") == 0;
}

// Returns whether the targets were met.
bool Evaluate(std::uint64_t firstSeed, int posts, bool verbose) {
    SuggestTally all, toe[4], record[2], byClass[4][2], bracket[2], splice[2], cap[2], material[2],
        reduced[2];
    for (int i = 0; i < posts; ++i) {
        const std::uint64_t seed = firstSeed + static_cast<std::uint64_t>(i);
        const wave::PostTest test = wave::Simulate(seed);
        const wave::Post& p = test.post;
        auto file = wave::MakeRecord(test);
        const auto t = static_cast<std::size_t>(p.toe);
        const auto r = static_cast<std::size_t>(test.record);
        for (std::int32_t c = 0; c < data::kChannels; ++c) {
            const auto& channel = test.channels[static_cast<std::size_t>(c)];
            const auto s = plot::SuggestForChannel(*file, c).bottom;
            const bool strong = channel.toeEchoOverNoise >= kStrongEcho;
            for (SuggestTally* tally :
                 {&all, &toe[t], &record[r], &byClass[t][r], &bracket[p.bracket ? 1 : 0],
                  &splice[p.splice ? 1 : 0], &cap[p.cap ? 1 : 0],
                  &material[p.material == wave::Material::Steel ? 0 : 1],
                  &reduced[p.reduced ? 1 : 0]}) {
                tally->Add(s, p.length, strong);
            }
            if (verbose) {
                std::printf(
                    "trace %llu %d %s %s %s true %.3f exp %.2f hint %.2f got %.3f conf "
                    "%.2f z %.1f refl %d second %d agree %d/%d toe %.1f%s%s%s%s "
                    "fdepth %.2f speed %.4f\n",
                    static_cast<unsigned long long>(seed), c, wave::ToeKindName(p.toe),
                    wave::RecordKindName(test.record), wave::MaterialName(p.material), p.length,
                    p.exposed, p.exposedHint, s ? s->totalLength : 0.0f, s ? s->confidence : 0.0f,
                    s ? s->echoOverNoise : 0.0f, s ? static_cast<int>(s->reflection) : -1,
                    s ? s->secondEcho : 0, s ? s->channelsAgreeing : 0, s ? s->channelsCompared : 0,
                    channel.toeEchoOverNoise, p.bracket ? " bracket" : "",
                    p.splice ? " splice" : "", p.cap ? " cap" : "", p.reduced ? " reduced" : "",
                    p.footingDepth, p.recordedWaveSpeed / p.waveSpeed);
            }
        }
        Records().push_back(std::move(file));
    }
    std::printf("Suggested bottom on the wave model: %d posts of seeds %llu..%llu%s, three blows "
                "(traces) each,\nmeasured from the impact peak as a file without markers is\n",
                posts, static_cast<unsigned long long>(firstSeed),
                static_cast<unsigned long long>(firstSeed + posts - 1),
                firstSeed == wave::kFrozenFirstSeed ? " (the frozen set)" : "");
    SuggestTally::PrintLegend();
    SuggestTally::PrintHeader();
    all.Print("all");
    for (std::size_t k = 0; k < 4; ++k) {
        const std::string name = std::string("toe ") + wave::ToeKindName(wave::ToeKind(k));
        toe[k].Print(name.c_str());
    }
    for (std::size_t k = 0; k < 2; ++k) {
        const std::string name = std::string("record ") + wave::RecordKindName(wave::RecordKind(k));
        record[k].Print(name.c_str());
    }
    for (std::size_t k = 0; k < 4; ++k) {
        for (std::size_t j = 0; j < 2; ++j) {
            const std::string name = std::string(wave::ToeKindName(wave::ToeKind(k))) + ", " +
                                     wave::RecordKindName(wave::RecordKind(j));
            byClass[k][j].Print(name.c_str());
        }
    }
    bracket[0].Print("no bracket");
    bracket[1].Print("bracket");
    splice[0].Print("no splice");
    splice[1].Print("splice");
    reduced[0].Print("no reduced stretch");
    reduced[1].Print("reduced stretch");
    cap[0].Print("no cap");
    cap[1].Print("cap");
    material[0].Print("steel");
    material[1].Print("concrete");
    std::printf("what the labels were worth (share of suggestions within ±0.10 m):\n");
    all.PrintCalibration();
    bool met = all.StrongWithinShare() >= kStrongWithinTarget && all.WrongShare() <= kWrongTarget &&
               all.SureWrongShare() <= kSureWrongTarget;
    for (const SuggestTally* tally : {&toe[0], &toe[1], &toe[2], &toe[3], &record[0], &record[1]}) {
        met = met && tally->StrongWithinShare() >= kClassWithinTarget;
    }
    std::printf("targets: strong within ±0.10 m >= %.0f %% (%.1f %%) and >= %.0f %% in every kind "
                "of toe and of record, wrong <= %.0f %% (%.1f %%), wrong of those labelled 90 %% "
                "or more <= %.0f %% (%.1f %%): %s\n\n",
                kStrongWithinTarget, all.StrongWithinShare(), kClassWithinTarget, kWrongTarget,
                all.WrongShare(), kSureWrongTarget, all.SureWrongShare(), met ? "met" : "NOT MET");
    return met;
}

// A file's three channels, as the folder overview works them out.
void BM_SuggestThreeChannels(benchmark::State& state) {
    const auto& records = Records();
    std::size_t k = 0;
    for (auto _ : state) {
        const auto& r = *records[k++ % records.size()];
        for (std::int32_t c = 0; c < data::kChannels; ++c) {
            benchmark::DoNotOptimize(plot::SuggestForChannel(r, c));
        }
    }
}

BENCHMARK(BM_SuggestThreeChannels)->Unit(benchmark::kMillisecond);

} // namespace

// Own options first (--first-seed N, --posts N, --verbose); the rest goes to the benchmark
// library.
int main(int argc, char** argv) {
    auto range =
        tarvell::bench::ParseSeedRange(argc, argv, kFirstDevelopmentSeed, kDevelopmentPosts);
    if (Frozen()) {
        range.firstSeed = wave::kFrozenFirstSeed;
        range.posts = wave::kFrozenPosts;
        range.verbose = false; // the frozen set is judged by its class tables alone
    } else if (range.firstSeed + static_cast<std::uint64_t>(range.posts) > wave::kFrozenFirstSeed) {
        std::printf("seeds from %llu on are the frozen set: TARVELL_FROZEN=1 runs them\n",
                    static_cast<unsigned long long>(wave::kFrozenFirstSeed));
        return 2;
    }
    const bool met = Evaluate(range.firstSeed, range.posts, range.verbose);
    int count = static_cast<int>(range.rest.size());
    const int result = tarvell::bench::RunBenchmarks(count, range.rest.data());
    return met ? result : 3;
}

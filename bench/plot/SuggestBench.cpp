// The suggested bottom on posts of known length made by tarvell-gen: the share of traces within
// ±0.10 m of the true length and the distribution of the error, from the top marker and from
// the impact peak; then the time of one suggestion against filtering the same channel.
//
// Every post, its soil, noise and recording follow from its seed. The method was developed on
// seeds 1..100 (`--first-seed 1 --posts 100`); the report is made on seeds from 1000 on, which
// it had not seen.
#include "data/FileData.h"
#include "dsp/Filter.h"
#include "plot/SuggestBottom.h"

#include "Ratio.h"
#include "SuggestTally.h"
#include "gen/PostSignal.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace data = tarvell::data;
namespace plot = tarvell::plot;
using tarvell::bench::SuggestTally;

constexpr std::uint64_t kFirstEvaluationSeed = 1000;
constexpr int kEvaluationPosts = 320;

// One generated post as tarvell-gen was asked for it.
struct Post {
    std::uint64_t seed = 0;
    double length = 0.0;
    double exposed = 0.0;
    int speed = 0;
    double soil = 1.0;
    double noiseMv = 0.0;
    int interval = 0;
    int samples = 0;
    int filterHz = 0;
    int settingsDrawn = 0; // recording settings drawn until one held the post
};

double LogUniform(tarvell::gen::Random& random, double low, double high) {
    return std::exp(random.Uniform(std::log(low), std::log(high)));
}

// Whether a record of the post's setting holds the lead-in, the round trip and the widest echo.
bool Holds(const Post& p) {
    constexpr double kLeadInSamples = 42.0;
    constexpr double kWidestEchoUs = 140.0;
    const double needUs =
        kLeadInSamples * p.interval + 2.0 * p.length / p.speed * 1e6 + kWidestEchoUs;
    return needUs <= static_cast<double>(p.samples) * p.interval;
}

// The post of a seed: length 1.5..6 m, 40..85 % embedded, 4600..5600 m/s, soft to stiff soil,
// 2..40 mV noise, 5..10 us, 512 or 1024 samples, filter 2000..10000 Hz. A setting whose record
// is too short for the post is drawn again, as the inspector would choose a longer record.
Post DrawPost(std::uint64_t seed) {
    tarvell::gen::Random random(seed * 0x9E3779B97F4A7C15ull + 17);
    Post p;
    p.seed = seed;
    p.length = random.Uniform(1.5, 6.0);
    p.exposed = p.length * (1.0 - random.Uniform(0.4, 0.85));
    p.speed = static_cast<int>(std::lround(random.Uniform(4600.0, 5600.0)));
    p.soil = LogUniform(random, 0.5, 2.5);
    p.noiseMv = LogUniform(random, 2.0, 40.0);
    p.filterHz = 500 * static_cast<int>(random.Uniform(4.0, 21.0));
    do {
        p.interval = static_cast<int>(random.Uniform(5.0, 11.0));
        p.samples = random.Uniform(0.0, 1.0) < 0.5 ? 512 : 1024;
        ++p.settingsDrawn;
    } while (!Holds(p)); // 1024 samples of 5 us hold every post of 6 m or less
    return p;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

// Writes the post with tarvell-gen (every channel analysed: top markers on the true impact
// onsets) and reads it back.
std::optional<data::FileData> Generate(const Post& p, const std::string& path) {
    const std::vector<std::string> args{"--out",      path,
                                        "--length",   Number(p.length),
                                        "--exposed",  Number(p.exposed),
                                        "--speed",    std::to_string(p.speed),
                                        "--soil",     Number(p.soil),
                                        "--noise",    Number(p.noiseMv),
                                        "--interval", std::to_string(p.interval),
                                        "--samples",  std::to_string(p.samples),
                                        "--seed",     std::to_string(p.seed),
                                        "--analysed", "0",
                                        "--filter",   std::to_string(p.filterHz)};
    std::string command = TARVELL_GEN;
    for (const std::string& arg : args) {
        command.append(" '").append(arg).append("'");
    }
    if (std::system(command.c_str()) != 0) {
        return std::nullopt;
    }
    data::FileData record;
    if (!record.LoadFromFile(path)) {
        return std::nullopt;
    }
    return record;
}

// Records kept for the timing part.
std::vector<data::FileData>& Records() {
    static std::vector<data::FileData> records;
    return records;
}

// Of the traces, at least this share within the band, from the top marker.
constexpr double kWithinTarget = 95.0;

// Returns whether the target was met.
bool Evaluate(std::uint64_t firstSeed, int posts) {
    tarvell::test::TempFolder folder;
    SuggestTally fromTop, fromPeak;
    SuggestTally bySamples[2], byLength[3], bySoil[3];
    int redrawn = 0;
    for (int i = 0; i < posts; ++i) {
        const Post p = DrawPost(firstSeed + static_cast<std::uint64_t>(i));
        const auto record = Generate(p, folder / std::to_string(i).append(".pt"));
        if (!record) {
            std::printf("tarvell-gen failed for seed %llu\n",
                        static_cast<unsigned long long>(p.seed));
            std::exit(1);
        }
        redrawn += p.settingsDrawn > 1 ? 1 : 0;
        for (std::int32_t c = 0; c < data::kChannels; ++c) {
            const auto cs = static_cast<std::size_t>(c);
            const auto fileTop = plot::SuggestForChannel(*record, c);
            std::array<std::int16_t, tarvell::dsp::kWorkSamples> shown{};
            tarvell::dsp::FilterChannelToBuffer(*record, c, record->channelFilter[cs], shown);
            const auto peak = plot::ImpactPeakIndex(*record, shown);
            const auto peakTop = peak ? plot::SuggestBottom(*record, shown, *peak) : std::nullopt;
            // The generator does not tell how strong the toe echo is.
            fromTop.Add(fileTop.bottom, p.length, false);
            fromPeak.Add(peakTop, p.length, false);
            bySamples[p.samples == 512 ? 0 : 1].Add(fileTop.bottom, p.length, false);
            byLength[p.length < 3.0   ? 0
                     : p.length < 4.5 ? 1
                                      : 2]
                .Add(fileTop.bottom, p.length, false);
            bySoil[p.soil < 0.9 ? 0 : p.soil < 1.5 ? 1 : 2].Add(fileTop.bottom, p.length, false);
        }
        Records().push_back(*record);
    }
    std::printf("Suggested bottom: %d posts of seeds %llu..%llu, three blows (traces) each\n",
                posts, static_cast<unsigned long long>(firstSeed),
                static_cast<unsigned long long>(firstSeed + posts - 1));
    SuggestTally::PrintLegend();
    SuggestTally::PrintHeader();
    fromTop.Print("from the top marker");
    fromPeak.Print("from the impact peak");
    std::printf("from the top marker, by record, length and soil:\n");
    bySamples[0].Print("512 samples");
    bySamples[1].Print("1024 samples");
    byLength[0].Print("1.5 .. 3 m");
    byLength[1].Print("3 .. 4.5 m");
    byLength[2].Print("4.5 .. 6 m");
    bySoil[0].Print("soft soil (0.5 .. 0.9)");
    bySoil[1].Print("medium (0.9 .. 1.5)");
    bySoil[2].Print("stiff (1.5 .. 2.5)");
    std::printf("posts whose first recording setting was too short for them: %d\n", redrawn);
    const bool met = fromTop.WithinShare() >= kWithinTarget;
    std::printf("target: within ±0.10 m from the top marker >= %.0f %% (%.1f %%): %s\n\n",
                kWithinTarget, fromTop.WithinShare(), met ? "met" : "NOT MET");
    return met;
}

void BM_SuggestBottom(benchmark::State& state) {
    const auto& records = Records();
    std::size_t k = 0;
    for (auto _ : state) {
        const auto& r = records[k++ % records.size()];
        benchmark::DoNotOptimize(plot::SuggestBottom(r, 0, r.channelFilter[0], r.topIndex[0]));
    }
}

void BM_FilterChannel(benchmark::State& state) {
    const auto& records = Records();
    std::size_t k = 0;
    std::array<std::int16_t, tarvell::dsp::kWorkSamples> shown{};
    for (auto _ : state) {
        const auto& r = records[k++ % records.size()];
        tarvell::dsp::FilterChannelToBuffer(r, 0, r.channelFilter[0], shown);
        benchmark::DoNotOptimize(shown.data());
    }
}

BENCHMARK(BM_SuggestBottom);
BENCHMARK(BM_FilterChannel);

} // namespace

// Own options first (--first-seed N, --posts N); the rest goes to the benchmark library.
int main(int argc, char** argv) {
    auto range = tarvell::bench::ParseSeedRange(argc, argv, kFirstEvaluationSeed, kEvaluationPosts);
    const bool met = Evaluate(range.firstSeed, range.posts);
    tarvell::bench::CompareTo("BM_SuggestBottom", "BM_FilterChannel");
    int count = static_cast<int>(range.rest.size());
    const int result = tarvell::bench::RunBenchmarks(count, range.rest.data());
    return met ? result : 3;
}

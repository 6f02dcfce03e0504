#pragma once

// Scores of the suggested bottom over a group of traces of posts of known length.
#include "plot/SuggestBottom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace tarvell::bench {

constexpr double kBandM = 0.10; // the acceptance band of the inspection rules
constexpr float kSureLabel = 0.9f;

struct SuggestTally {
    int traces = 0;
    int suggested = 0;
    int within = 0; // suggestions within the band
    int strong = 0; // traces whose toe echo stands at least 5 times above the noise
    int strongWithin = 0;
    std::vector<double> errors; // of the suggestions made, metres
    int sure = 0;               // suggestions labelled kSureLabel or more
    int sureWrong = 0;          // of them, off by more than the band
    // Suggestions by their label's tenth (50..59 % in band 5, 90..100 % in band 9), and of
    // them those within the band: what a label is worth.
    std::array<int, 10> labelled{};
    std::array<int, 10> labelledRight{};

    // The legend of the columns.
    static void PrintLegend() {
        std::printf(
            "coverage: traces with a suggestion; ±0.10 m: of the traces; wrong: of the "
            "suggestions, off by\nmore than 0.10 m; strong: traces whose toe echo stands at "
            "least 5 times above the noise\n(where the model tells), and the share of them "
            "within ±0.10 m; error quantiles of the suggestions\n");
    }

    void Add(const std::optional<plot::BottomSuggestion>& s, double truth, bool strongEcho) {
        ++traces;
        strong += strongEcho ? 1 : 0;
        if (!s) {
            return;
        }
        ++suggested;
        const double error = std::abs(static_cast<double>(s->totalLength) - truth);
        errors.push_back(error);
        within += error <= kBandM ? 1 : 0;
        strongWithin += strongEcho && error <= kBandM ? 1 : 0;
        const bool isSure = s->confidence >= kSureLabel;
        sure += isSure ? 1 : 0;
        sureWrong += isSure && error > kBandM ? 1 : 0;
        const auto band = static_cast<std::size_t>(
            std::clamp(static_cast<int>(std::lround(100.0f * s->confidence)) / 10, 0, 9));
        ++labelled[band];
        labelledRight[band] += error <= kBandM ? 1 : 0;
    }

    double SureWrongShare() const { return Share(sureWrong, sure); }

    // What each label band was worth: suggestions and the share of them within the band.
    void PrintCalibration() const {
        std::printf("  %-12s %11s %11s\n", "label", "suggestions", "right");
        for (std::size_t b = 0; b < labelled.size(); ++b) {
            if (labelled[b] > 0) {
                std::printf("  %3zu..%3zu %%   %11d %10.1f%%\n", 10 * b, b == 9 ? 100 : 10 * b + 9,
                            labelled[b], Share(labelledRight[b], labelled[b]));
            }
        }
        std::printf("  labelled %.0f %% or more: %d, wrong %.1f %%\n", 100.0 * kSureLabel, sure,
                    SureWrongShare());
    }

    static double Share(int part, int whole) { return whole > 0 ? 100.0 * part / whole : 0.0; }
    double WithinShare() const { return Share(within, traces); }
    double StrongWithinShare() const { return Share(strongWithin, strong); }
    double WrongShare() const { return Share(suggested - within, suggested); }
    double Coverage() const { return Share(suggested, traces); }

    static void PrintHeader() {
        std::printf("  %-28s %6s %8s %9s %8s %7s %9s %7s %7s %7s\n", "", "traces", "coverage",
                    "±0.10 m", "wrong", "strong", "±0.10 m", "median", "p90", "worst");
    }

    void Print(const char* name) const {
        std::vector<double> sorted = errors;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&sorted](double share) {
            if (sorted.empty()) {
                return 0.0;
            }
            const auto k = static_cast<std::size_t>(std::ceil(share * sorted.size())) - 1;
            return sorted[std::min(k, sorted.size() - 1)];
        };
        std::printf("  %-28s %6d %7.1f%% %8.1f%% %7.1f%% ", name, traces, Coverage(), WithinShare(),
                    WrongShare());
        if (strong > 0) {
            std::printf("%7d %8.1f%%", strong, StrongWithinShare());
        } else {
            std::printf("%7s %9s", "-", "-");
        }
        std::printf(" %7.3f %7.3f %7.3f\n", at(0.5), at(0.9), sorted.empty() ? 0.0 : sorted.back());
    }
};

// The posts a suggestion benchmark runs on, from its own options (--first-seed N, --posts N,
// --verbose); `rest` keeps the others, with the program name, for the benchmark library.
struct SeedRange {
    std::uint64_t firstSeed = 0;
    int posts = 0;
    bool verbose = false;
    std::vector<char*> rest;
};

inline SeedRange ParseSeedRange(int argc, char** argv, std::uint64_t firstSeed, int posts) {
    SeedRange range{firstSeed, posts, false, {argv[0]}};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--first-seed" && i + 1 < argc) {
            range.firstSeed = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--posts" && i + 1 < argc) {
            range.posts = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--verbose") {
            range.verbose = true;
        } else {
            range.rest.push_back(argv[i]);
        }
    }
    return range;
}

} // namespace tarvell::bench

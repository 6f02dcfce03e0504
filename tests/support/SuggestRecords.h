#pragma once

// Instrument files whose shape once kept the suggested bottom from returning or made it read
// past its buffer; the plot, command-line and window tests and the fuzz seeds share them.
#include "support/PtBuilder.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace tarvell::test {

// Where the blow stands in the record.
enum class BlowAt {
    // Its peak on the first sample, the rising half before the trigger: no lead-in at all.
    FirstSample,
    // A very late trigger, 800 display indices of lead-in, and the echo of a post of about 5 m
    // cut by the record's end, so that it falls on the last delay the suggestion matches.
    LateTrigger,
};

// A post struck once, 10 us a sample at 5000 m/s: a half-sine blow of 1000 counts, 10 samples
// wide, its echo 0.4 as high, and a few counts of noise, slightly different on every channel.
// `samples` is 512 or 1024; filters as the instrument leaves them.
inline PtBuilder SuggestRecord(BlowAt at, int samples) {
    constexpr int kWidth = 10;
    const int displayStep = samples == 512 ? 2 : 1;
    const int blow = at == BlowAt::FirstSample ? -kWidth / 2 : 800 / displayStep;
    const int echo = at == BlowAt::FirstSample ? blow + 120 : samples - 8;
    const auto pulse = [](int k, int start) {
        return k >= start && k <= start + kWidth ? std::sin(std::numbers::pi * (k - start) / kWidth)
                                                 : 0.0;
    };
    PtBuilder b;
    b.sampleCount = samples;
    b.sampleInterval = 10;
    b.deviceWaveSpeed = 5000;
    for (std::size_t c = 0; c < 3; ++c) {
        std::uint32_t noise = 7u + static_cast<std::uint32_t>(c);
        std::vector<std::int16_t>& ch = b.samples[c];
        ch.resize(static_cast<std::size_t>(samples));
        for (int k = 0; k < samples; ++k) {
            noise = noise * 1664525u + 1013904223u;
            const double v = 1000.0 * pulse(k, blow) + 400.0 * pulse(k, echo) +
                             (static_cast<int>(noise >> 24) - 128) * 0.07;
            ch[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(std::lround(v));
        }
    }
    return b;
}

// The four shapes, with a name for messages and file names.
struct NamedSuggestRecord {
    std::string name;
    PtBuilder file;
};

inline std::vector<NamedSuggestRecord> SuggestRecords() {
    std::vector<NamedSuggestRecord> all;
    for (const int samples : {1024, 512}) {
        const std::string n = std::to_string(samples);
        all.push_back({"first-sample-blow-" + n, SuggestRecord(BlowAt::FirstSample, samples)});
        all.push_back({"late-trigger-" + n, SuggestRecord(BlowAt::LateTrigger, samples)});
    }
    return all;
}

} // namespace tarvell::test

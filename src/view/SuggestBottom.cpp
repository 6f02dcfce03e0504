#include "view/SuggestBottom.h"

#include "dsp/Filter.h"
#include "view/ViewLogic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tarvell::view {

namespace {

// Posts this program measures, and how far the file's wave speed may be off.
constexpr double kShortestPostM = 1.5;
constexpr double kLongestPostM = 6.0;
constexpr double kSpeedTolerance = 0.1;

// The impact pulse is the run of samples around the peak with its sign and at least this share
// of its height; the template adds half its width of baseline on either side.
constexpr double kPulseEdge = 0.1;
// An impact must stand this many noise deviations above the baseline, an echo's match this many
// deviations of the match noise, and its height this share of the impact: the toe echo of a
// post in soil keeps a good part of the blow, slow soil swings and noise do not.
constexpr double kImpactOverNoise = 20.0;
constexpr double kEchoOverNoise = 8.0;
constexpr double kSmallestEcho = 0.05;
// Too few lead-in samples for a noise estimate: then the differences of the whole trace.
constexpr std::int32_t kLeadInForNoise = 8;

std::span<const std::int16_t> UsedSamples(const data::FileData& record,
                                          std::span<const std::int16_t> shown) {
    return shown.first(std::min<std::size_t>(shown.size(), SampleCount(record)));
}

// Display indices per sample: two for 512-sample records, as an arrow key steps.
std::int32_t IndicesPerSample(const data::FileData& record) {
    return ArrowStep(record);
}

// The impact pulse of a trace: its peak, the run [begin, end) and the noise of the trace.
struct Impact {
    std::int32_t peak = 0;
    std::int32_t begin = 0;
    std::int32_t end = 0;
    double noise = 1.0;
};

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Standard deviation of the noise: from the quiet lead-in before the impact when there is one,
// else from the median step between samples (robust against the pulses). Never below one count,
// the resolution of the samples.
double NoiseOf(std::span<const std::int16_t> s, std::int32_t impactBegin) {
    double noise = 0.0;
    if (impactBegin >= kLeadInForNoise) {
        const auto lead = s.first(static_cast<std::size_t>(impactBegin));
        double mean = 0.0;
        for (const std::int16_t v : lead) {
            mean += v;
        }
        mean /= static_cast<double>(lead.size());
        double sum = 0.0;
        for (const std::int16_t v : lead) {
            sum += (v - mean) * (v - mean);
        }
        noise = std::sqrt(sum / static_cast<double>(lead.size()));
    } else if (s.size() >= 2) {
        std::vector<double> steps;
        steps.reserve(s.size() - 1);
        for (std::size_t k = 1; k < s.size(); ++k) {
            steps.push_back(std::abs(static_cast<double>(s[k]) - s[k - 1]));
        }
        // Median absolute value of a normal variable is 0.6745 sigma; a step holds two samples.
        noise = Median(std::move(steps)) / 0.6745 / std::sqrt(2.0);
    }
    return std::max(noise, 1.0);
}

std::optional<Impact> FindImpact(std::span<const std::int16_t> s) {
    if (s.empty()) {
        return std::nullopt;
    }
    const auto magnitude = [&s](std::int32_t k) {
        return std::abs(static_cast<std::int32_t>(s[static_cast<std::size_t>(k)]));
    };
    const auto count = static_cast<std::int32_t>(s.size());
    Impact impact;
    for (std::int32_t k = 1; k < count; ++k) {
        if (magnitude(k) > magnitude(impact.peak)) {
            impact.peak = k;
        }
    }
    const bool positive = s[static_cast<std::size_t>(impact.peak)] > 0;
    const double edge = kPulseEdge * magnitude(impact.peak);
    const auto inPulse = [&](std::int32_t k) {
        const std::int16_t v = s[static_cast<std::size_t>(k)];
        return (positive ? v > 0 : v < 0) && magnitude(k) >= edge;
    };
    impact.begin = impact.peak;
    while (impact.begin > 0 && inPulse(impact.begin - 1)) {
        --impact.begin;
    }
    impact.end = impact.peak + 1;
    while (impact.end < count && inPulse(impact.end)) {
        ++impact.end;
    }
    impact.noise = NoiseOf(s, impact.begin);
    if (magnitude(impact.peak) < kImpactOverNoise * impact.noise) {
        return std::nullopt;
    }
    return impact;
}

// The impact pulse with half its width of baseline either side, less its mean: its match with
// a stretch of the trace ignores the level and slow swings the stretch rides on.
struct Template {
    std::int32_t first = 0;      // sample where the template starts
    std::int32_t pulseBegin = 0; // the pulse within the template
    std::int32_t pulseEnd = 0;
    std::vector<double> values;
    double energy = 0.0; // the template's match with itself
};

Template MakeTemplate(std::span<const std::int16_t> s, const Impact& impact) {
    const std::int32_t guard = (impact.end - impact.begin + 1) / 2;
    Template t;
    t.first = std::max(impact.begin - guard, 0);
    t.pulseBegin = impact.begin - t.first;
    t.pulseEnd = impact.end - t.first;
    const std::int32_t last = std::min<std::int32_t>(impact.end + guard, s.size());
    double mean = 0.0;
    for (std::int32_t k = t.first; k < last; ++k) {
        const bool inPulse = k >= impact.begin && k < impact.end;
        t.values.push_back(inPulse ? s[static_cast<std::size_t>(k)] : 0.0);
        mean += t.values.back();
    }
    mean /= static_cast<double>(t.values.size());
    for (double& v : t.values) {
        v -= mean;
        t.energy += v * v;
    }
    return t;
}

// The template `delay` samples on, matched with the trace as far as the trace goes.
double Match(std::span<const std::int16_t> s, const Template& t, std::int32_t delay) {
    const std::size_t at = static_cast<std::size_t>(t.first + delay);
    const std::size_t count = std::min(t.values.size(), s.size() - at);
    double sum = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        sum += t.values[k] * s[at + k];
    }
    return sum;
}

// Height of the highest sample of the impact's sign under the template's pulse `delay` samples
// on, above the higher of the trace's mean levels under the baseline before and after it: a
// pulse has to rise above both sides, not merely above a deep pulse of the other sign beside it.
double PulseHeight(std::span<const std::int16_t> s, const Template& t, std::int32_t delay,
                   bool positive) {
    const auto count = static_cast<std::int32_t>(s.size());
    const auto width = static_cast<std::int32_t>(t.values.size());
    std::array<double, 2> sum{};
    std::array<int, 2> n{};
    double top = -1e9;
    for (std::int32_t k = 0; k < width && t.first + delay + k < count; ++k) {
        const double v = s[static_cast<std::size_t>(t.first + delay + k)];
        const double signedValue = positive ? v : -v;
        if (k >= t.pulseBegin && k < t.pulseEnd) {
            top = std::max(top, signedValue);
        } else {
            const std::size_t side = k < t.pulseBegin ? 0 : 1;
            sum[side] += signedValue;
            ++n[side];
        }
    }
    double level = -1e9;
    for (std::size_t side = 0; side < 2; ++side) {
        if (n[side] > 0) {
            level = std::max(level, sum[side] / n[side]);
        }
    }
    return top - (level > -1e9 ? level : 0.0);
}

// Samples the pulse takes down a post of `metres` and back.
double RoundTripSamples(const data::FileData& record, double metres) {
    return 2.0 * metres / record.waveSpeed * 1e6 / record.sampleInterval;
}

// Delay in samples (with a fraction) from the impact to its toe echo; nothing without one.
std::optional<double> EchoDelay(const data::FileData& record, std::span<const std::int16_t> s,
                                const Impact& impact) {
    const Template t = MakeTemplate(s, impact);
    const bool positive = s[static_cast<std::size_t>(impact.peak)] > 0;
    const double shortest = RoundTripSamples(record, kShortestPostM * (1.0 - kSpeedTolerance));
    const double longest = RoundTripSamples(record, kLongestPostM * (1.0 + kSpeedTolerance));
    // The echo may not overlap the impact; its pulse must lie in the trace, the baseline after
    // it may run past the end.
    const auto lo = std::max(static_cast<std::int32_t>(std::ceil(shortest)),
                             static_cast<std::int32_t>(t.values.size()));
    const auto room = static_cast<std::int32_t>(s.size()) - t.first - t.pulseEnd;
    const auto hi = std::min(static_cast<std::int32_t>(std::min(std::floor(longest), 1e9)), room);
    if (hi - lo < 2 || t.energy <= 0.0) {
        return std::nullopt;
    }
    std::vector<double> match;
    match.reserve(static_cast<std::size_t>(hi - lo + 1));
    for (std::int32_t d = lo; d <= hi; ++d) {
        match.push_back(Match(s, t, d));
    }
    // With white noise of deviation sigma a match has deviation sigma * sqrt(energy).
    const double noiseFloor = kEchoOverNoise * impact.noise * std::sqrt(t.energy);
    const double impactHeight = PulseHeight(s, t, 0, positive);
    // The strongest match that is a true peak (not the edge of the window), stands out of the
    // noise and lies on a pulse of the impact's sign: a strong echo of the other sign also
    // matches where it meets the template's baseline.
    std::size_t best = 0;
    for (std::size_t i = 1; i + 1 < match.size(); ++i) {
        const double m = match[i];
        if (m < match[i - 1] || m <= match[i + 1] || m < noiseFloor ||
            m < kSmallestEcho * t.energy || (best != 0 && m <= match[best])) {
            continue;
        }
        const auto delay = lo + static_cast<std::int32_t>(i);
        if (PulseHeight(s, t, delay, positive) >= kSmallestEcho * impactHeight) {
            best = i;
        }
    }
    if (best == 0) {
        return std::nullopt;
    }
    // A parabola through the peak and its neighbours gives the fraction of a sample.
    const double left = match[best - 1];
    const double right = match[best + 1];
    const double curve = left - 2.0 * match[best] + right;
    const double fraction = curve < 0.0 ? std::clamp(0.5 * (left - right) / curve, -0.5, 0.5) : 0.0;
    return static_cast<double>(lo) + static_cast<double>(best) + fraction;
}

} // namespace

std::optional<std::int32_t> ImpactPeakIndex(const data::FileData& record,
                                            std::span<const std::int16_t> shown) {
    const auto impact = FindImpact(UsedSamples(record, shown));
    if (!impact) {
        return std::nullopt;
    }
    return impact->peak * IndicesPerSample(record);
}

std::optional<BottomSuggestion> SuggestBottom(const data::FileData& record,
                                              std::span<const std::int16_t> shown,
                                              std::int32_t topIndex) {
    const auto s = UsedSamples(record, shown);
    const auto count = static_cast<std::int32_t>(s.size());
    const std::int32_t top = SampleAt(record, topIndex);
    if (record.sampleInterval <= 0 || record.waveSpeed <= 0 || top < 0 || top >= count) {
        return std::nullopt;
    }
    const auto impact = FindImpact(s);
    if (!impact) {
        return std::nullopt;
    }
    const auto delay = EchoDelay(record, s, *impact);
    if (!delay) {
        return std::nullopt;
    }
    const double bottom = static_cast<double>(top) + std::round(*delay);
    if (bottom >= count) {
        return std::nullopt;
    }
    BottomSuggestion suggestion;
    suggestion.bottomIndex = static_cast<std::int32_t>(bottom) * IndicesPerSample(record);
    suggestion.totalLength = LengthBetween(record, topIndex, suggestion.bottomIndex);
    return suggestion;
}

std::optional<BottomSuggestion> SuggestBottom(const data::FileData& record, std::int32_t channel,
                                              std::int32_t filterHz, std::int32_t topIndex) {
    if (channel < 0 || channel >= data::kChannels) {
        return std::nullopt;
    }
    std::array<std::int16_t, dsp::kWorkSamples> shown{};
    dsp::FilterChannelToBuffer(record, channel, filterHz, shown);
    return SuggestBottom(record, shown, topIndex);
}

ChannelSuggestion SuggestForChannel(const data::FileData& record, std::int32_t channel) {
    ChannelSuggestion result;
    if (channel < 0 || channel >= data::kChannels) {
        return result;
    }
    const auto c = static_cast<std::size_t>(channel);
    std::array<std::int16_t, dsp::kWorkSamples> shown{};
    dsp::FilterChannelToBuffer(record, channel, record.channelFilter[c], shown);
    if (record.topIndex[c] >= 1) {
        result.topIndex = record.topIndex[c];
    } else if (const auto peak = ImpactPeakIndex(record, shown)) {
        result.topIndex = *peak;
    } else {
        return result;
    }
    result.bottom = SuggestBottom(record, shown, result.topIndex);
    return result;
}

} // namespace tarvell::view

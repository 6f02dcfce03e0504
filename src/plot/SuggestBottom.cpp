#include "plot/SuggestBottom.h"

#include "dsp/Filter.h"
#include "plot/ViewLogic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <vector>

namespace tarvell::plot {

namespace {

// Posts this program measures, and how far the file's wave speed may be off.
constexpr double kShortestPostM = 1.5;
constexpr double kLongestPostM = 6.0;
constexpr double kSpeedTolerance = 0.1;

// The impact pulse is the run of samples around the peak with its sign and at least this share
// of its height; the template adds half its width of baseline on either side.
constexpr double kPulseEdge = 0.1;
// The blow on an acceleration record: a second lobe of the other sign within this many samples of
// the first, at least these shares of its peak and of its area.
constexpr std::int32_t kLobeGap = 3;
constexpr double kOtherLobePeak = 0.4;
constexpr double kOtherLobeArea = 0.5;
// An impact must stand this many noise deviations above the baseline.
constexpr double kImpactOverNoise = 20.0;
// Too few lead-in samples for a noise estimate: then the differences of the whole trace.
constexpr std::int32_t kLeadInForNoise = 8;
// Match peaks of either sign this many noise deviations high take part in explaining others;
// a toe candidate must stand this high, and its pulse rise this share of the impact's height.
constexpr double kPeakOverNoise = 3.0;
constexpr double kToeOverNoise = 6.0;
constexpr double kSmallestEcho = 0.01;
// A repeat is at most this many times as strong as the product of the echoes it is made of
// (losses differ, pulses widen); its delay may be off by this share (the toe's stiffness shifts
// its echo a little).
constexpr double kRepeatSlack = 3.0;
constexpr double kRepeatDelayShare = 0.03;
// A changed section is at most this long, and the echo of its end at least this share of the
// echo of its start.
constexpr double kLongestStretchM = 0.6;
constexpr double kSectionEndShare = 0.35;
// The match is taken apart into at most this many echoes, in at most this many rounds and
// changes of one value of the match: a template cut by the record's start has side lobes above
// its centre, and taking an echo out again where it was taken out before then never ends. The
// posts of the generator and of the lumped-mass model take at most 2112 rounds and fewer than
// 100000 changes.
constexpr std::size_t kMostEchoes = 40;
constexpr std::int32_t kMostRounds = 8192;
constexpr std::int64_t kMostChanges = std::int64_t{1} << 19;
// The toe is the last candidate at least this share of the strongest one.
constexpr double kToeShareOfStrongest = 0.75;
// The bottom lies at least this far below the ground line.
constexpr double kLeastEmbeddedM = 0.2;
// Channels agree on an echo when their delays differ by at most this, in metres of post.
constexpr double kAgreementM = 0.08;

// Evidence weights of the confidence: the echo's strength (all of it from kFullStrength times
// the noise on), the channels that find an echo finding the same one (half of it when no other
// channel finds one), a second echo at twice the delay; each channel that finds another echo
// takes kDisagreementPenalty off.
constexpr double kStrengthWeight = 0.4;
constexpr double kFullStrength = 20.0;
constexpr double kAgreementWeight = 0.4;
constexpr double kSecondEchoWeight = 0.2;
constexpr double kSecondEchoOverNoise = 3.0;
constexpr double kDisagreementPenalty = 0.2;

std::span<const std::int16_t> UsedSamples(const data::FileData& record,
                                          std::span<const std::int16_t> shown) {
    return shown.first(std::min<std::size_t>(shown.size(), SampleCount(record)));
}

// The impact pulse of a trace: its peak, the run [begin, end) and the noise of the trace.
struct Impact {
    std::int32_t peak = 0;
    std::int32_t begin = 0;
    std::int32_t end = 0;
    double noise = 1.0;
    bool acceleration = false; // two lobes: the record is of acceleration
};

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Median absolute value of a normal variable over its standard deviation.
constexpr double kMadOfNormal = 0.6745;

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
        // A step holds two samples.
        noise = Median(std::move(steps)) / kMadOfNormal / std::sqrt(2.0);
    }
    return std::max(noise, 1.0);
}

// A lobe of the trace: the run [begin, end) of one sign at least `edge` high, its area and peak.
struct Lobe {
    std::int32_t begin = 0;
    std::int32_t end = 0;
    double area = 0.0;
    double peak = 0.0;
};

// The lobe of sign `positive` that starts (forward) or ends (backward) within kLobeGap samples
// of `from`.
Lobe LobeFrom(std::span<const std::int16_t> s, std::int32_t from, bool forward, bool positive,
              double edge) {
    const auto count = static_cast<std::int32_t>(s.size());
    const auto signedAt = [&](std::int32_t k) {
        const double v = s[static_cast<std::size_t>(k)];
        return positive ? v : -v;
    };
    const std::int32_t step = forward ? 1 : -1;
    std::int32_t k = forward ? from : from - 1;
    for (std::int32_t gap = 0; gap < kLobeGap && k >= 0 && k < count && signedAt(k) < edge; ++gap) {
        k += step;
    }
    Lobe lobe;
    std::int32_t first = k;
    while (k >= 0 && k < count && signedAt(k) >= edge) {
        lobe.area += signedAt(k);
        lobe.peak = std::max(lobe.peak, signedAt(k));
        k += step;
    }
    lobe.begin = forward ? first : k + 1;
    lobe.end = forward ? k : first + 1;
    return lobe;
}

// An acceleration record shows the blow as two lobes of opposite sign and about the same area
// (the velocity's rise and its fall): the impact pulse is then both, and so is every echo's.
// A velocity record's blow has at most a small swing of the other sign beside it.
void TakeInOtherLobe(std::span<const std::int16_t> s, Impact& impact, double edge) {
    const bool positive = s[static_cast<std::size_t>(impact.peak)] > 0;
    double area = 0.0;
    for (std::int32_t k = impact.begin; k < impact.end; ++k) {
        area += std::abs(static_cast<double>(s[static_cast<std::size_t>(k)]));
    }
    const double peak = std::abs(static_cast<double>(s[static_cast<std::size_t>(impact.peak)]));
    const auto isOther = [&](const Lobe& lobe) {
        return lobe.peak >= kOtherLobePeak * peak && lobe.area >= kOtherLobeArea * area;
    };
    const Lobe after = LobeFrom(s, impact.end, true, !positive, edge);
    if (isOther(after)) {
        impact.end = after.end;
        impact.acceleration = true;
        return;
    }
    const Lobe before = LobeFrom(s, impact.begin, false, !positive, edge);
    if (isOther(before)) {
        impact.begin = before.begin;
        impact.acceleration = true;
    }
}

std::optional<Impact> FindImpact(std::span<const std::int16_t> s) {
    if (s.empty()) {
        return std::nullopt;
    }
    const auto magnitude = [&s](std::int32_t k) {
        return std::abs(static_cast<std::int32_t>(s[static_cast<std::size_t>(k)]));
    };
    const auto count = static_cast<std::int32_t>(s.size());
    // The first pulse at least half as high as the largest: the echo of a free toe comes back
    // to a free top twice as high as the blow.
    std::int32_t largest = 0;
    for (std::int32_t k = 1; k < count; ++k) {
        if (magnitude(k) > magnitude(largest)) {
            largest = k;
        }
    }
    Impact impact;
    while (2 * magnitude(impact.peak) < magnitude(largest)) {
        ++impact.peak;
    }
    const bool rising = s[static_cast<std::size_t>(impact.peak)] > 0;
    while (impact.peak + 1 < count &&
           (s[static_cast<std::size_t>(impact.peak + 1)] > 0) == rising &&
           magnitude(impact.peak + 1) >= magnitude(impact.peak)) {
        ++impact.peak;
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
    TakeInOtherLobe(s, impact, edge);
    impact.noise = NoiseOf(s, impact.begin);
    if (magnitude(impact.peak) < kImpactOverNoise * impact.noise) {
        return std::nullopt;
    }
    return impact;
}

// The impact pulse with half its width of baseline either side, less its level and slope: its
// match with a stretch of the trace ignores the level and the slow swing the stretch rides on.
struct Template {
    std::int32_t first = 0;      // sample where the template starts
    std::int32_t pulseBegin = 0; // the pulse within the template
    std::int32_t pulseEnd = 0;
    std::vector<double> values;
    std::vector<double> pulse; // the impact pulse as the trace has it, baseline zero
    double energy = 0.0;       // the template's match with itself
};

// Subtracts the least-squares line through the values: their level and slope.
void RemoveLine(std::vector<double>& values) {
    const auto n = static_cast<double>(values.size());
    const double middle = (n - 1.0) / 2.0;
    double mean = 0.0;
    double slope = 0.0;
    double spread = 0.0;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const double x = static_cast<double>(k) - middle;
        mean += values[k];
        slope += x * values[k];
        spread += x * x;
    }
    mean = n > 0.0 ? mean / n : 0.0;
    slope = spread > 0.0 ? slope / spread : 0.0;
    for (std::size_t k = 0; k < values.size(); ++k) {
        values[k] -= mean + slope * (static_cast<double>(k) - middle);
    }
}

Template MakeTemplate(std::span<const std::int16_t> s, const Impact& impact) {
    const std::int32_t guard = (impact.end - impact.begin + 1) / 2;
    Template t;
    t.first = std::max(impact.begin - guard, 0);
    t.pulseBegin = impact.begin - t.first;
    t.pulseEnd = impact.end - t.first;
    const std::int32_t last = std::min<std::int32_t>(impact.end + guard, s.size());
    for (std::int32_t k = t.first; k < last; ++k) {
        const bool inPulse = k >= impact.begin && k < impact.end;
        t.values.push_back(inPulse ? s[static_cast<std::size_t>(k)] : 0.0);
    }
    t.pulse = t.values;
    RemoveLine(t.values);
    for (const double v : t.values) {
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

// A peak of the match, in the impact's sign (value > 0) or the other.
struct Peak {
    std::int32_t delay = 0;
    double value = 0.0;
    bool repeat = false;
    bool section = false;
};

// What one trace shows: the echo taken for the toe and the evidence for it.
struct TraceEcho {
    double delay = 0.0; // samples from the impact, with a fraction
    double overNoise = 0.0;
    bool secondEcho = false;
    std::int32_t sectionChangesBefore = 0;
    bool inverted = false;       // of the other sign than the impact
    bool acceleration = false;   // found on a record of acceleration
    double strongestShare = 1.0; // its strength over the trace's strongest candidate's
};

// Whether peak j is a repeat of earlier echoes. Every echo is a product of reflections; with
// the top free, an echo of reflection r matches as 2 r times the impact (`impact`, the
// template's match with itself). A wave that meets a and then b comes back after both delays
// with the product of both, matching m_a m_b / 2 impact; one that also runs once more inside
// the stretch between echoes b and c (met from below, so with the other sign) comes back
// after a + c - b. A peak no stronger than kRepeatSlack times that is a repeat.
bool IsRepeat(const std::vector<Peak>& peaks, std::size_t j, double impact) {
    const Peak& p = peaks[j];
    const double tolerance = std::max(2.0, kRepeatDelayShare * p.delay);
    const auto sign = [](double v) { return v > 0 ? 1 : -1; };
    const auto explains = [&](double delay, int productSign, double expected) {
        return std::abs(delay - p.delay) <= tolerance && productSign == sign(p.value) &&
               std::abs(p.value) <= kRepeatSlack * expected;
    };
    // The peaks are in order of delay, so those whose delay may lie within the tolerance of the
    // one a sum needs (a sample wider either side; `explains` decides) are a stretch of them.
    const auto tooEarly = [&](std::size_t k, double delay) {
        return peaks[k].delay < delay - tolerance - 1.0;
    };
    const auto notTooLate = [&](std::size_t k, double delay) {
        return peaks[k].delay <= delay + tolerance + 1.0;
    };
    for (std::size_t a = 0; a < j; ++a) {
        const Peak& pa = peaks[a];
        const double pairDelay = p.delay - pa.delay;
        for (std::size_t b = a; b < j && notTooLate(b, pairDelay); ++b) {
            const Peak& pb = peaks[b];
            if (!tooEarly(b, pairDelay) &&
                explains(pa.delay + pb.delay, sign(pa.value) * sign(pb.value),
                         std::abs(pa.value * pb.value) / (2.0 * impact))) {
                return true;
            }
        }
        // The delay the third echo needs grows with the second's: its stretch only moves on.
        std::size_t low = 0;
        std::size_t high = 0;
        for (std::size_t b = 0; b < j; ++b) {
            const Peak& pb = peaks[b];
            const double tripleDelay = p.delay - pa.delay + pb.delay;
            low = std::max(low, b + 1);
            while (low < j && tooEarly(low, tripleDelay)) {
                ++low;
            }
            high = std::max(high, low);
            while (high < j && notTooLate(high, tripleDelay)) {
                ++high;
            }
            for (std::size_t c = low; c < high; ++c) {
                const Peak& pc = peaks[c];
                if (explains(pa.delay + pc.delay - pb.delay,
                             -sign(pa.value) * sign(pb.value) * sign(pc.value),
                             std::abs(pa.value * pb.value * pc.value) / (4.0 * impact * impact))) {
                    return true;
                }
            }
        }
    }
    return false;
}

// Deviation of the match that the noise before the blow would give: the lead-in's level and
// slope out, its deviation and the correlation of neighbouring samples (a filtered trace's noise
// is correlated) carried through the template. Without a lead-in, white noise from the median
// second difference of the trace. Never below the match of noise of one count.
double NoiseBeforeBlow(std::span<const std::int16_t> s, const Template& t) {
    double variance = 0.0;
    double correlation = 0.0;
    if (t.first >= kLeadInForNoise) {
        const auto lead = s.first(static_cast<std::size_t>(t.first));
        std::vector<double> rest(lead.begin(), lead.end());
        RemoveLine(rest);
        double lagged = 0.0;
        for (std::size_t k = 0; k < rest.size(); ++k) {
            variance += rest[k] * rest[k];
            lagged += k > 0 ? rest[k] * rest[k - 1] : 0.0;
        }
        correlation = variance > 0.0 ? std::clamp(lagged / variance, 0.0, 0.95) : 0.0;
        variance /= static_cast<double>(rest.size());
    } else if (s.size() >= 3) {
        std::vector<double> second;
        for (std::size_t k = 1; k + 1 < s.size(); ++k) {
            second.push_back(std::abs(static_cast<double>(s[k + 1]) - 2.0 * s[k] + s[k - 1]));
        }
        // A second difference holds six times the variance of white noise.
        const double sigma = Median(std::move(second)) / kMadOfNormal / std::sqrt(6.0);
        variance = sigma * sigma;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < t.values.size(); ++i) {
        double weight = 1.0;
        for (std::size_t j = i; j < t.values.size() && weight > 1e-6; ++j) {
            sum += (i == j ? 1.0 : 2.0) * t.values[i] * t.values[j] * weight;
            weight *= correlation;
        }
    }
    return std::max(std::sqrt(std::max(variance * sum, 0.0)), std::sqrt(t.energy));
}

// The first place of the largest magnitude among values, kept as the values change a stretch at
// a time: taking an echo out changes the match around it, not the whole of it.
class LargestMagnitude {
public:
    explicit LargestMagnitude(std::span<const double> values) {
        while (leaves_ < values.size()) {
            leaves_ *= 2;
        }
        node_.assign(2 * leaves_, Entry{});
        for (std::size_t i = 0; i < values.size(); ++i) {
            node_[leaves_ + i] = {std::abs(values[i]), i};
        }
        for (std::size_t k = leaves_ - 1; k >= 1; --k) {
            node_[k] = Larger(node_[2 * k], node_[2 * k + 1]);
        }
    }

    // After values [begin, end) changed.
    void Update(std::span<const double> values, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            node_[leaves_ + i] = {std::abs(values[i]), i};
        }
        for (std::size_t low = (leaves_ + begin) / 2, high = (leaves_ + end - 1) / 2; low >= 1;
             low /= 2, high /= 2) {
            for (std::size_t k = low; k <= high; ++k) {
                node_[k] = Larger(node_[2 * k], node_[2 * k + 1]);
            }
        }
    }

    std::size_t Index() const { return node_[1].index; }

private:
    struct Entry {
        double magnitude = -1.0; // below every value's: the padding is never the largest
        std::size_t index = 0;
    };
    // The earlier one unless the later is larger, as a scan from the start would keep it.
    static Entry Larger(const Entry& earlier, const Entry& later) {
        return later.magnitude > earlier.magnitude ? later : earlier;
    }

    std::size_t leaves_ = 1;
    std::vector<Entry> node_;
};

// The echoes that make up the match, strongest first, each taken out of it before the next is
// looked for: an echo of the impact's shape matches as the template matches the impact, with
// side lobes of the other sign either side, and those are no echoes of their own. Stops at
// the first one below kPeakOverNoise. Returns them by delay.
std::vector<Peak> Echoes(std::vector<double> match, const Template& t, double quietNoise,
                         double& noise) {
    const auto width = static_cast<std::int32_t>(t.values.size());
    // The template matched with the impact pulse `l` samples on, for |l| < width.
    std::vector<double> lobe(static_cast<std::size_t>(2 * width - 1), 0.0);
    for (std::int32_t l = 1 - width; l < width; ++l) {
        double sum = 0.0;
        for (std::int32_t k = std::max(0, -l); k < width && k + l < width; ++k) {
            sum += t.values[static_cast<std::size_t>(k)] * t.pulse[static_cast<std::size_t>(k + l)];
        }
        lobe[static_cast<std::size_t>(l + width - 1)] = sum;
    }
    const double centre = lobe[static_cast<std::size_t>(width - 1)];
    std::vector<Peak> echoes;
    const auto count = static_cast<std::int32_t>(match.size());
    LargestMagnitude largest(match);
    std::int64_t changes = 0;
    for (std::int32_t round = 0; round < kMostRounds && changes < kMostChanges &&
                                 echoes.size() < kMostEchoes && centre > 0.0;
         ++round) {
        const auto best = static_cast<std::int32_t>(largest.Index());
        const double value = match[static_cast<std::size_t>(best)];
        if (!std::isfinite(value) || std::abs(value) < kPeakOverNoise * quietNoise) {
            break;
        }
        // An echo taken out once more where it was taken out before: the template did not fit
        // it at once (a wider or filtered pulse); it is one echo.
        const auto same = std::find_if(echoes.begin(), echoes.end(), [&](const Peak& e) {
            return std::abs(e.delay - best) <= 1 && (e.value > 0) == (value > 0);
        });
        if (same != echoes.end()) {
            same->value += value;
        } else {
            echoes.push_back({best, value});
        }
        for (std::int32_t l = 1 - width; l < width; ++l) {
            const std::int32_t i = best + l;
            if (i >= 0 && i < count) {
                match[static_cast<std::size_t>(i)] -=
                    value * lobe[static_cast<std::size_t>(l + width - 1)] / centre;
            }
        }
        const std::int32_t from = std::max(best + 1 - width, 0);
        const std::int32_t to = std::min(best + width, count);
        largest.Update(match, static_cast<std::size_t>(from), static_cast<std::size_t>(to));
        changes += to - from;
    }
    // What the echoes leave (a ring, the swing in the soil, echoes too many to take out) counts
    // as noise when it exceeds the noise before the blow.
    for (double& m : match) {
        m = std::abs(m);
    }
    noise = std::max(quietNoise, Median(std::move(match)) / kMadOfNormal);
    std::erase_if(echoes,
                  [noise](const Peak& p) { return std::abs(p.value) < kPeakOverNoise * noise; });
    std::sort(echoes.begin(), echoes.end(),
              [](const Peak& a, const Peak& b) { return a.delay < b.delay; });
    return echoes;
}

// The candidate toe echoes of a trace, the trace's own pick first (the last of them at least
// kToeShareOfStrongest as strong as the strongest: the wave meets every section change before
// the toe), then the others by strength; none closer than `shortestDelay` (the ground line).
std::vector<TraceEcho> FindToeEchoes(const data::FileData& record, std::span<const std::int16_t> s,
                                     const Impact& impact, double shortestDelay) {
    const Template t = MakeTemplate(s, impact);
    const bool positive = s[static_cast<std::size_t>(impact.peak)] > 0;
    const double sign = positive ? 1.0 : -1.0;
    // The whole trace from the impact on, for the noise and the repeats (the impact itself is
    // taken out as the first echo, so that echoes close behind it show); the toe only in the
    // window of the posts measured, clear of the impact and below the ground line.
    const auto clear = static_cast<std::int32_t>(t.values.size());
    const auto last = static_cast<std::int32_t>(s.size()) - t.first - t.pulseEnd;
    const double shortest =
        std::max(SamplesForLength(record, kShortestPostM * (1.0 - kSpeedTolerance)), shortestDelay);
    const double longest = SamplesForLength(record, kLongestPostM * (1.0 + kSpeedTolerance));
    // No delay matched could be the toe's: a template wider than the longest post's delay, or a
    // record that ends before the shortest one's.
    if (last - clear < 3 || t.energy <= 0.0 || std::max<double>(clear, shortest) > last ||
        clear > longest) {
        return {};
    }
    std::vector<double> match;
    match.reserve(static_cast<std::size_t>(last + 1));
    for (std::int32_t d = 0; d <= last; ++d) {
        match.push_back(sign * Match(s, t, d));
    }
    const auto at = [&](std::int32_t delay) { return match[static_cast<std::size_t>(delay)]; };

    double noise = 0.0;
    std::vector<Peak> peaks = Echoes(match, t, NoiseBeforeBlow(s, t), noise);
    // The impact and what is left of it are no echoes.
    const std::int32_t impactRun = (impact.end - impact.begin + 1) / 2;
    std::erase_if(peaks, [impactRun](const Peak& p) { return p.delay <= impactRun; });
    const double stretch = SamplesForLength(record, kLongestStretchM) + (impact.end - impact.begin);
    for (std::size_t j = 0; j < peaks.size(); ++j) {
        peaks[j].repeat = IsRepeat(peaks, j, t.energy);
    }
    // The start of a reduced stretch: its end, of the other sign, follows (a repeat behind an
    // echo is no end).
    for (std::size_t j = 0; j < peaks.size(); ++j) {
        Peak& p = peaks[j];
        for (std::size_t k = j + 1; k < peaks.size() && peaks[k].delay <= p.delay + stretch; ++k) {
            p.section = p.section || (p.value > 0 && !peaks[k].repeat &&
                                      -peaks[k].value >= kSectionEndShare * p.value);
        }
    }

    // The second echo comes back with the impact's sign whatever the toe: the square of its
    // reflection.
    const auto hasSecondEcho = [&](double delay) {
        const double tolerance = std::max(2.0, kRepeatDelayShare * 2.0 * delay);
        return std::ranges::any_of(peaks, [&](const Peak& p) {
            return p.value > 0 && std::abs(p.delay - 2.0 * delay) <= tolerance &&
                   p.value >= kSecondEchoOverNoise * noise;
        });
    };
    // An inverted echo is a toe only with its second echo: the soil and the ground line echo
    // with that sign too, but do not come back from twice as deep.
    const auto candidate = [&](const Peak& p) {
        const bool inPhase = p.value > 0;
        if (!inPhase && !hasSecondEcho(p.delay)) {
            return false;
        }
        return std::abs(p.value) >= kToeOverNoise * noise && !p.repeat && !p.section &&
               p.delay >= clear && p.delay >= shortest && p.delay <= longest &&
               PulseHeight(s, t, p.delay, inPhase == positive) >=
                   kSmallestEcho * PulseHeight(s, t, 0, positive);
    };
    std::vector<const Peak*> found;
    double strongest = 0.0;
    for (const Peak& p : peaks) {
        if (candidate(p)) {
            found.push_back(&p);
            strongest = std::max(strongest, p.value);
        }
    }
    // The trace's pick is of the impact's sign: an inverted echo (rock, a footing, but also
    // stiffer soil below) is only offered beside it.
    const auto pick = std::find_if(found.rbegin(), found.rend(), [&](const Peak* p) {
        return p->value > 0 && p->value >= kToeShareOfStrongest * strongest;
    });
    if (pick == found.rend()) {
        return {};
    }
    const Peak* toePick = *pick;
    std::stable_sort(found.begin(), found.end(), [&](const Peak* a, const Peak* b) {
        return a == toePick || (b != toePick && std::abs(a->value) > std::abs(b->value));
    });
    std::vector<TraceEcho> echoes;
    for (const Peak* toe : found) {
        if (echoes.size() == kMostCandidates) {
            break;
        }
        TraceEcho echo;
        // A parabola through the peak and its neighbours gives the fraction of a sample; on the
        // last delay matched there is no neighbour after it, and no fraction.
        double fraction = 0.0;
        if (toe->delay < last) {
            const double left = at(toe->delay - 1);
            const double right = at(toe->delay + 1);
            const double curve = left - 2.0 * toe->value + right;
            const double bend = toe->value > 0 ? curve : -curve;
            fraction = bend < 0.0 ? std::clamp(0.5 * (left - right) / curve, -0.5, 0.5) : 0.0;
        }
        echo.delay = toe->delay + fraction;
        echo.overNoise = std::abs(toe->value) / noise;
        echo.inverted = toe->value < 0;
        echo.acceleration = impact.acceleration;
        echo.strongestShare = std::abs(toe->value) / strongest;
        echo.secondEcho = hasSecondEcho(echo.delay);
        for (const Peak& p : peaks) {
            if ((p.section || candidate(p)) && p.delay < toe->delay &&
                std::abs(p.value) >= kToeOverNoise * noise) {
                ++echo.sectionChangesBefore;
            }
        }
        echoes.push_back(echo);
    }
    return echoes;
}

// The candidate toe echoes of a trace, if it has an impact; `impact` says whether it had one.
std::vector<TraceEcho> TraceToeEchoes(const data::FileData& record, std::span<const std::int16_t> s,
                                      double shortestDelay, bool& impact) {
    const auto found = FindImpact(s);
    impact = found.has_value();
    return found ? FindToeEchoes(record, s, *found, shortestDelay) : std::vector<TraceEcho>{};
}

// Confidence from the evidence, with the weights above.
double Confidence(const BottomSuggestion& s, std::int32_t channelsDisagreeing) {
    double confidence = kStrengthWeight * std::min(1.0, s.echoOverNoise / kFullStrength);
    const std::int32_t withEcho = s.channelsAgreeing + channelsDisagreeing;
    confidence += withEcho > 1 ? kAgreementWeight * std::max(0, s.channelsAgreeing - 1) /
                                     static_cast<double>(withEcho - 1)
                               : kAgreementWeight / 2.0;
    confidence += s.secondEcho ? kSecondEchoWeight : 0.0;
    confidence -= kDisagreementPenalty * channelsDisagreeing;
    return std::clamp(confidence, 0.0, 1.0);
}

} // namespace

std::optional<std::int32_t> ImpactPeakIndex(const data::FileData& record,
                                            std::span<const std::int16_t> shown) {
    const auto impact = FindImpact(UsedSamples(record, shown));
    if (!impact) {
        return std::nullopt;
    }
    return impact->peak * ArrowStep(record);
}

std::vector<BottomSuggestion> SuggestBottoms(const data::FileData& record,
                                             std::span<const std::int16_t> shown,
                                             std::int32_t topIndex) {
    const auto s = UsedSamples(record, shown);
    const auto count = static_cast<std::int32_t>(s.size());
    const std::int32_t top = SampleAt(record, topIndex);
    if (record.sampleInterval <= 0 || record.waveSpeed <= 0 || top < 0 || top >= count) {
        return {};
    }
    // The bottom lies below the ground line the instrument recorded, by some embedding at least.
    const double groundDelay =
        record.exposedLengthHint > 0.0f
            ? SamplesForLength(record, record.exposedLengthHint + kLeastEmbeddedM)
            : 0.0;
    bool impact = false;
    const auto echoes = TraceToeEchoes(record, s, groundDelay, impact);
    if (echoes.empty()) {
        return {};
    }
    // The record's channels, each as its file shows it: the echo each picks. The trace shown is
    // mostly one of them; its echoes are known already.
    std::array<std::optional<double>, data::kChannels> picked{};
    std::int32_t compared = 0;
    for (std::int32_t c = 0; c < data::kChannels; ++c) {
        std::array<std::int16_t, dsp::kWorkSamples> other{};
        dsp::FilterChannelToBuffer(record, c, record.channelFilter[static_cast<std::size_t>(c)],
                                   other);
        const auto used = UsedSamples(record, other);
        bool hasImpact = impact;
        const auto otherEchoes = std::ranges::equal(used, s)
                                     ? echoes
                                     : TraceToeEchoes(record, used, groundDelay, hasImpact);
        compared += hasImpact ? 1 : 0;
        if (!otherEchoes.empty()) {
            picked[static_cast<std::size_t>(c)] = otherEchoes.front().delay;
        }
    }
    const double agreement = std::max(2.0, SamplesForLength(record, kAgreementM));
    std::vector<BottomSuggestion> candidates;
    for (const TraceEcho& echo : echoes) {
        const double bottom = static_cast<double>(top) + std::round(echo.delay);
        if (bottom >= count) {
            continue;
        }
        BottomSuggestion suggestion;
        suggestion.bottomIndex = static_cast<std::int32_t>(bottom) * ArrowStep(record);
        suggestion.topIndex = topIndex;
        suggestion.totalLength = LengthBetween(record, topIndex, suggestion.bottomIndex);
        suggestion.echoOverNoise = static_cast<float>(echo.overNoise);
        suggestion.secondEcho = echo.secondEcho;
        suggestion.sectionChangesBefore = echo.sectionChangesBefore;
        suggestion.reflection = echo.inverted ? ToeReflection::Inverted : ToeReflection::InPhase;
        suggestion.channelsCompared = compared;
        std::int32_t disagreeing = 0;
        for (const auto& delay : picked) {
            if (delay) {
                const bool same = std::abs(*delay - echo.delay) <= agreement;
                suggestion.channelsAgreeing += same ? 1 : 0;
                disagreeing += same ? 0 : 1;
            }
        }
        suggestion.confidence = static_cast<float>(Confidence(suggestion, disagreeing));
        candidates.push_back(suggestion);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const BottomSuggestion& a, const BottomSuggestion& b) {
                         return a.confidence > b.confidence;
                     });
    if (candidates.empty() || candidates.front().confidence < kSuggestThreshold) {
        return {};
    }
    // A candidate as close to a surer one as the channels must agree is the same echo (two
    // delays of one pulse): drawn, it would only put a second label on the first.
    const double apart = agreement * ArrowStep(record);
    std::vector<BottomSuggestion> distinct;
    for (const BottomSuggestion& candidate : candidates) {
        const bool seen = std::ranges::any_of(distinct, [&](const BottomSuggestion& kept) {
            return std::abs(kept.bottomIndex - candidate.bottomIndex) <= apart;
        });
        if (!seen) {
            distinct.push_back(candidate);
        }
    }
    return distinct;
}

std::optional<BottomSuggestion> SuggestBottom(const data::FileData& record,
                                              std::span<const std::int16_t> shown,
                                              std::int32_t topIndex) {
    auto candidates = SuggestBottoms(record, shown, topIndex);
    if (candidates.empty()) {
        return std::nullopt;
    }
    return candidates.front();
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
    result.candidates = SuggestBottoms(record, shown, result.topIndex);
    if (!result.candidates.empty()) {
        result.bottom = result.candidates.front();
    }
    return result;
}

} // namespace tarvell::plot

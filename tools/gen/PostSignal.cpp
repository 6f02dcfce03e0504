#include "gen/PostSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvell::gen {

std::uint64_t Random::Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Random::Uniform(double low, double high) {
    const double unit = static_cast<double>(Next() >> 11) * 0x1.0p-53;
    return low + (high - low) * unit;
}

double Random::Gaussian() {
    const double u1 = 1.0 - Uniform(0.0, 1.0); // (0, 1]: the logarithm stays finite
    const double u2 = Uniform(0.0, 1.0);
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

std::array<Blow, 3> DrawBlows(const PostModel& post) {
    Random random(post.seed);
    const double baseAmplitude = random.Uniform(1000.0, 1250.0);
    const double baseWidth = random.Uniform(70.0, 110.0);
    // The trigger fires a little after the hammer touches: about 40 samples of lead-in.
    const double baseStart = 40.0 * post.intervalUs;
    std::array<Blow, 3> blows{};
    for (auto& blow : blows) {
        blow.amplitude = baseAmplitude * random.Uniform(0.85, 1.12);
        blow.pulseWidthUs = baseWidth * random.Uniform(0.9, 1.1);
        blow.startUs = baseStart + random.Uniform(-2.0, 2.0) * post.intervalUs;
        blow.noiseMv = random.Uniform(3.0, 8.0); // drawn in any case: the other draws stay put
        if (post.noiseMv) {
            blow.noiseMv = *post.noiseMv;
        }
        blow.noiseSeed = random.Next();
    }
    return blows;
}

namespace {

// One echo: a half-sine pulse arriving at `arrivalUs`.
struct Echo {
    double arrivalUs = 0.0;
    double gain = 0.0;
    double widthUs = 0.0;
};

double HalfSine(double t, double width) {
    if (t < 0.0 || t > width) {
        return 0.0;
    }
    return std::sin(std::numbers::pi * t / width);
}

// The incident pulse, the ground-line echo (the soil stiffens the post: opposite sign, weak),
// and the free bottom's echoes every 2L/V (same sign), each round trip weaker and wider.
// A medium soil (stiffness 1) gives -0.22 at the ground line, 0.55 at the bottom (including
// the loss into the soil per round trip) and 12 % widening per round trip.
std::vector<Echo> EchoTrain(const PostModel& post, const Blow& blow, double endUs) {
    const double roundTripUs = 2.0 * post.totalLength / post.waveSpeed * 1e6;
    const double groundDelayUs = 2.0 * post.exposedLength / post.waveSpeed * 1e6;
    const double soil = post.soilStiffness;
    const double embedded = post.totalLength - post.exposedLength;
    const double groundReflection = -0.22 * soil;
    const double bottomReflection = std::min(0.85, 0.55 * std::exp(-0.2 * (soil - 1.0) * embedded));
    const double widening = 1.12 * std::pow(soil, 0.2);

    std::vector<Echo> echoes;
    double gain = 1.0;
    double width = blow.pulseWidthUs;
    for (double arrival = blow.startUs; arrival < endUs; arrival += roundTripUs) {
        echoes.push_back({arrival, gain, width});
        echoes.push_back({arrival + groundDelayUs, gain * groundReflection, width * 1.05});
        gain *= bottomReflection;
        width *= widening;
    }
    return echoes;
}

} // namespace

std::vector<std::int16_t> SynthesiseChannel(const PostModel& post, const Blow& blow) {
    const int count = std::clamp(post.sampleCount, 0, 1024);
    const double endUs = static_cast<double>(count) * post.intervalUs;
    const auto echoes = EchoTrain(post, blow, endUs);
    Random noise(blow.noiseSeed);
    // The embedded part swings slowly in the soil after the blow; it shows as a weak,
    // damped low-frequency wave under the echoes.
    const double swingHz = 900.0 / post.totalLength * std::sqrt(post.soilStiffness);
    const double swingDecayUs = 1500.0;

    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        const double t = static_cast<double>(k) * post.intervalUs;
        double value = 0.0;
        for (const auto& echo : echoes) {
            value += echo.gain * HalfSine(t - echo.arrivalUs, echo.widthUs);
        }
        const double since = t - blow.startUs - blow.pulseWidthUs;
        if (since > 0.0) {
            value -= 0.06 * std::sin(2.0 * std::numbers::pi * swingHz * since * 1e-6) *
                     std::exp(-since / swingDecayUs);
        }
        const double mv = value * blow.amplitude + noise.Gaussian() * blow.noiseMv;
        samples[static_cast<std::size_t>(k)] =
            static_cast<std::int16_t>(std::clamp(std::lround(mv), -32767l, 32767l));
    }
    return samples;
}

} // namespace tarvell::gen

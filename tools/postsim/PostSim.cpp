#include "postsim/PostSim.h"

#include "gen/PostSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvell::postsim {

namespace {

constexpr double kPi = std::numbers::pi;

// Elements about this many microseconds of travel long: a 60 us pulse spans 40 of them, so the
// chain's dispersion stays far below the pulse's frequencies.
constexpr double kElementTravelUs = 1.5;
// Time step over an element's travel time: below 1 keeps the explicit integration stable with
// the soil springs added.
constexpr double kCourant = 0.95;
// The longest lead-in before the blow, in samples, and the widest pulse: a record must hold
// them and the toe echo.
constexpr double kLongestLeadSamples = 60.0;
constexpr double kWidestPulseUs = 160.0;

double LogUniform(gen::Random& random, double low, double high) {
    return std::exp(random.Uniform(std::log(low), std::log(high)));
}

bool Holds(const Post& p) {
    const double needUs = kLongestLeadSamples * p.intervalUs + 2.0 * p.length / p.waveSpeed * 1e6 +
                          2.0 * kWidestPulseUs;
    return needUs <= static_cast<double>(p.sampleCount) * p.intervalUs;
}

// The chain: node masses, element stiffnesses, and per node the soil's (or toe's) spring and
// dashpot. Units: the post's mass per metre is 1, so its impedance is the wave speed.
struct Chain {
    double dt = 0.0; // s
    double topImpedance = 0.0;
    std::vector<double> mass;
    std::vector<double> stiffness; // element i joins nodes i and i + 1
    std::vector<double> spring;
    std::vector<double> dashpot;
};

Chain BuildChain(const Post& p, bool reflectingToe) {
    const double c = p.waveSpeed;
    const auto elements =
        std::max(60, static_cast<int>(std::ceil(p.length / (c * kElementTravelUs * 1e-6))));
    const double dx = p.length / elements;
    Chain chain;
    chain.dt = kCourant * dx / c;
    chain.topImpedance = c; // the top is never in a changed section
    std::vector<double> area(static_cast<std::size_t>(elements), 1.0);
    if (p.section) {
        for (int e = 0; e < elements; ++e) {
            const double middle = (e + 0.5) * dx;
            if (middle >= p.section->depth && middle < p.section->depth + p.section->length) {
                area[static_cast<std::size_t>(e)] = p.section->areaRatio;
            }
        }
    }
    const auto nodes = static_cast<std::size_t>(elements) + 1;
    chain.mass.assign(nodes, 0.0);
    chain.spring.assign(nodes, 0.0);
    chain.dashpot.assign(nodes, 0.0);
    for (std::size_t e = 0; e < area.size(); ++e) {
        chain.stiffness.push_back(area[e] * c * c / dx);
        chain.mass[e] += 0.5 * area[e] * dx;
        chain.mass[e + 1] += 0.5 * area[e] * dx;
    }
    const double embedded = p.length - p.exposed;
    const double shaftDashpot = p.shaftDamping * c / embedded; // per metre
    const double shaftSpring = std::pow(2.0 * kPi * p.shaftSpringHz, 2.0);
    for (std::size_t i = 0; i < nodes; ++i) {
        const double depth = static_cast<double>(i) * dx;
        if (depth > p.exposed) {
            const double share = i + 1 == nodes ? 0.5 * dx : dx;
            chain.spring[i] = shaftSpring * share;
            chain.dashpot[i] = shaftDashpot * share;
        }
    }
    // A toe that swallows the wave is a dashpot of the post's own impedance at its foot.
    const double toeImpedance = area.back() * c;
    chain.dashpot.back() += reflectingToe ? p.toeDamping * toeImpedance : toeImpedance;
    chain.spring.back() += reflectingToe ? p.toeSpring * c * c / p.length : 0.0;
    return chain;
}

// Velocity of the top node at every time step for a half-sine force of `widthUs` whose
// velocity at a free top would peak at 1. Dashpots are taken at the centred velocity, which
// keeps the step stable however stiff they are.
std::vector<double> Integrate(const Chain& chain, double widthUs, double durationUs) {
    const std::size_t nodes = chain.mass.size();
    const double dt = chain.dt;
    const double impedance = chain.topImpedance;
    const auto steps = static_cast<std::size_t>(std::ceil(durationUs * 1e-6 / dt)) + 2;
    std::vector<double> previous(nodes, 0.0), current(nodes, 0.0), next(nodes, 0.0);
    std::vector<double> velocity(steps, 0.0);
    const double widthS = widthUs * 1e-6;
    for (std::size_t n = 0; n < steps; ++n) {
        const double t = static_cast<double>(n) * dt;
        const double force = t <= widthS ? impedance * std::sin(kPi * t / widthS) : 0.0;
        for (std::size_t i = 0; i < nodes; ++i) {
            double f = -chain.spring[i] * current[i];
            if (i == 0) {
                f += force;
            } else {
                f += chain.stiffness[i - 1] * (current[i - 1] - current[i]);
            }
            if (i + 1 < nodes) {
                f += chain.stiffness[i] * (current[i + 1] - current[i]);
            }
            const double m = chain.mass[i] / (dt * dt);
            const double d = chain.dashpot[i] / (2.0 * dt);
            next[i] = (m * (2.0 * current[i] - previous[i]) + f + d * previous[i]) / (m + d);
        }
        velocity[n] = (next[0] - previous[0]) / (2.0 * dt);
        std::swap(previous, current);
        std::swap(current, next);
    }
    return velocity;
}

} // namespace

Post DrawPost(std::uint64_t seed) {
    gen::Random random(seed * 0xD1B54A32D192ED03ull + 0x2545F4914F6CDD1Dull);
    Post p;
    p.seed = seed;
    p.material = random.Uniform(0.0, 1.0) < 0.6 ? Material::Steel : Material::Concrete;
    p.waveSpeed = p.material == Material::Steel ? random.Uniform(4800.0, 5200.0)
                                                : random.Uniform(3600.0, 4300.0);
    p.length = random.Uniform(1.5, 6.0);
    p.exposed = std::min(p.length * random.Uniform(0.2, 0.6), p.length - 0.5);
    p.shaftDamping = LogUniform(random, 0.05, 4.0);
    p.shaftSpringHz = LogUniform(random, 50.0, 600.0);
    p.toeDamping = random.Uniform(0.0, 0.9);
    // Soil under a small toe: a few hundredths of the post's stiffness, rock up to about as stiff.
    p.toeSpring = LogUniform(random, 0.02, 1.0);
    if (random.Uniform(0.0, 1.0) < 0.35) {
        SectionChange s;
        s.depth = random.Uniform(0.3, p.length - 0.6);
        s.length = std::min(random.Uniform(0.05, 0.6), p.length - 0.3 - s.depth);
        s.areaRatio = random.Uniform(0.45, 0.85);
        p.section = s;
    }
    constexpr std::array<int, 3> kIntervals{5, 8, 10};
    do {
        p.intervalUs = kIntervals[static_cast<std::size_t>(random.Next() % 3)];
        p.sampleCount = random.Uniform(0.0, 1.0) < 0.5 ? 512 : 1024;
    } while (!Holds(p)); // 1024 samples of 5 us hold every post drawn
    return p;
}

std::array<Blow, 3> DrawBlows(const Post& post) {
    gen::Random random(post.seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull);
    const double amplitude = LogUniform(random, 600.0, 3000.0);
    const double width = random.Uniform(60.0, 160.0);
    const double leadSamples = random.Uniform(20.0, kLongestLeadSamples - 2.0);
    const double noiseShare = LogUniform(random, 0.002, 0.02);
    const bool rings = random.Uniform(0.0, 1.0) < 0.5;
    const double ringShare = rings ? random.Uniform(0.02, 0.15) : 0.0;
    // Well below the Nyquist frequency of the coarsest sampling the post could get.
    const double ringHz = random.Uniform(6000.0, std::min(25000.0, 0.4e6 / post.intervalUs));
    const double ringDecayUs = random.Uniform(100.0, 600.0);
    const double driftShare = random.Uniform(0.0, 0.15);
    const double driftPeriodUs = random.Uniform(4000.0, 30000.0);
    std::array<Blow, 3> blows{};
    for (Blow& b : blows) {
        b.amplitude = amplitude * random.Uniform(0.85, 1.15);
        b.widthUs = std::clamp(width * random.Uniform(0.92, 1.08), 60.0, kWidestPulseUs);
        b.startUs = (leadSamples + random.Uniform(-2.0, 2.0)) * post.intervalUs;
        b.noiseMv = std::max(1.0, b.amplitude * noiseShare * random.Uniform(0.8, 1.25));
        b.ringShare = ringShare * random.Uniform(0.8, 1.2);
        b.ringHz = ringHz;
        b.ringDecayUs = ringDecayUs;
        b.driftShare = driftShare * random.Uniform(0.7, 1.3);
        b.driftPeriodUs = driftPeriodUs;
        b.driftPhase = random.Uniform(0.0, 2.0 * kPi);
        b.noiseSeed = random.Next();
    }
    return blows;
}

std::vector<double> TopVelocity(const Post& post, const Blow& blow, bool reflectingToe) {
    const Chain chain = BuildChain(post, reflectingToe);
    const double interval = post.intervalUs;
    const double durationUs = post.sampleCount * interval - blow.startUs + interval;
    const auto velocity = Integrate(chain, blow.widthUs, std::max(durationUs, interval));
    const double dtUs = chain.dt * 1e6;
    const auto at = [&](double us) {
        if (us < 0.0) {
            return 0.0;
        }
        const double x = us / dtUs;
        const auto k = static_cast<std::size_t>(x);
        if (k + 1 >= velocity.size()) {
            return velocity.back();
        }
        const double f = x - static_cast<double>(k);
        return velocity[k] * (1.0 - f) + velocity[k + 1] * f;
    };
    // The instrument's anti-alias filter: the mean over the sampling interval.
    std::vector<double> samples(static_cast<std::size_t>(post.sampleCount));
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const double t = static_cast<double>(k) * interval - blow.startUs;
        double sum = 0.0;
        for (int j = 0; j < 4; ++j) {
            sum += at(t + interval * (j - 1.5) / 4.0);
        }
        samples[k] = sum / 4.0;
    }
    return samples;
}

PostTest Simulate(const Post& post, const std::array<Blow, 3>& blows, bool measureToeEcho) {
    PostTest test;
    test.post = post;
    test.blows = blows;
    for (std::size_t c = 0; c < blows.size(); ++c) {
        const Blow& b = blows[c];
        const auto velocity = TopVelocity(post, b, true);
        Channel& channel = test.channels[c];
        if (measureToeEcho) {
            const auto withoutToe = TopVelocity(post, b, false);
            double echo = 0.0;
            for (std::size_t k = 0; k < velocity.size(); ++k) {
                echo = std::max(echo, std::abs(velocity[k] - withoutToe[k]));
            }
            channel.toeEchoOverNoise = echo * b.amplitude / b.noiseMv;
        }
        gen::Random noise(b.noiseSeed);
        channel.samples.resize(velocity.size());
        for (std::size_t k = 0; k < velocity.size(); ++k) {
            const double t = static_cast<double>(k) * post.intervalUs;
            const double since = t - b.startUs;
            double mv = b.amplitude * velocity[k];
            if (since >= 0.0) {
                mv += b.amplitude * b.ringShare * std::sin(2.0 * kPi * b.ringHz * since * 1e-6) *
                      std::exp(-since / b.ringDecayUs);
            }
            mv +=
                b.amplitude * b.driftShare *
                (std::sin(2.0 * kPi * t / b.driftPeriodUs + b.driftPhase) - std::sin(b.driftPhase));
            mv += b.noiseMv * noise.Gaussian();
            channel.samples[k] =
                static_cast<std::int16_t>(std::clamp(std::lround(mv), -32767l, 32767l));
        }
    }
    return test;
}

PostTest Simulate(std::uint64_t seed) {
    const Post post = DrawPost(seed);
    return Simulate(post, DrawBlows(post));
}

} // namespace tarvell::postsim

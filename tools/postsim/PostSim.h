#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// A second model of a struck post, physically unlike tarvell-gen's echo train: the post is a
// chain of lumped masses and axial springs (the one-dimensional wave equation), held by soil
// springs and dashpots along its embedded length and by a toe spring and dashpot, struck by a
// half-sine hammer force at the top, where a sensor reads the velocity. Echoes, their signs,
// their losses in the soil and their repeats at the top all come out of the integration.
namespace tarvell::postsim {

enum class Material { Steel, Concrete };

// A stretch of the post whose cross-section differs from the rest (a splice, a weld, a corroded
// or holed stretch).
struct SectionChange {
    double depth = 1.0;     // m from the top to where it begins
    double length = 0.2;    // m
    double areaRatio = 0.6; // its cross-section over the post's
};

// The post in its soil and the recording, as they really are.
struct Post {
    std::uint64_t seed = 0;
    Material material = Material::Steel;
    double length = 2.5;       // m, top to toe
    double exposed = 0.8;      // m, top to ground line
    double waveSpeed = 5000.0; // m/s
    // Shaft damping over the embedded length relative to the post's impedance: the toe echo
    // loses about a factor exp(-shaftDamping) on its way down and back.
    double shaftDamping = 0.3;
    double shaftSpringHz = 300.0; // the soil springs' cut-off, sqrt(k / (rho A)) / 2 pi
    // Toe dashpot over the post's impedance: 0 a free toe (full echo of the impact's sign), 1 a
    // toe that swallows the wave.
    double toeDamping = 0.3;
    double toeSpring = 1.0; // toe spring over the post's axial stiffness EA / length
    std::optional<SectionChange> section;
    int intervalUs = 10;
    int sampleCount = 1024;
};

// What differs from one hammer blow to the next, and what the sensor and the instrument add.
struct Blow {
    double amplitude = 1500.0; // mV, peak velocity of the incident pulse
    double widthUs = 100.0;    // duration of the half-sine hammer force
    double startUs = 300.0;    // time the blow reaches the sensor
    double noiseMv = 5.0;      // standard deviation of the white noise
    double ringShare = 0.0;    // sensor ring after the blow, of the amplitude
    double ringHz = 12000.0;
    double ringDecayUs = 300.0;
    double driftShare = 0.0; // slow baseline drift over the record, of the amplitude
    double driftPeriodUs = 8000.0;
    double driftPhase = 0.0;
    std::uint64_t noiseSeed = 0;
};

struct Channel {
    std::vector<std::int16_t> samples; // sampleCount samples, mV
    // Largest difference between the post as it is and the same post on a toe that swallows the
    // wave (no toe echo), both noiseless, over the noise's standard deviation.
    double toeEchoOverNoise = 0.0;
};

struct PostTest {
    Post post;
    std::array<Blow, 3> blows;
    std::array<Channel, 3> channels;
};

// Posts of every seed: steel (4800..5200 m/s) or concrete (3600..4300 m/s), 1.5..6 m, light
// to heavy shaft resistance (some swallowing nearly all of the toe echo), a toe from free to
// nearly absorbing, a changed section on about a third of them, 5, 8 or 10 us and 512 or 1024
// samples (drawn again until the record holds the toe echo).
Post DrawPost(std::uint64_t seed);

// Three blows on the post: 60..160 us pulses, ring, drift and noise.
std::array<Blow, 3> DrawBlows(const Post& post);

// The noiseless velocity at the top for a blow of unit amplitude, sampled as the instrument
// samples it (sampleCount values, the blow arriving at startUs). `reflectingToe` false puts a
// toe that swallows the wave under the post.
std::vector<double> TopVelocity(const Post& post, const Blow& blow, bool reflectingToe = true);

// The three channels of the post's test, with the strength of their toe echoes unless
// `measureToeEcho` is false (half the work: the post is not integrated again without its toe).
PostTest Simulate(const Post& post, const std::array<Blow, 3>& blows, bool measureToeEcho = true);
PostTest Simulate(std::uint64_t seed);

// The frozen evaluation set: seeds kFrozenFirstSeed .. kFrozenFirstSeed + kFrozenPosts - 1.
// Nothing is ever tuned on them; development uses seeds below kFrozenFirstSeed.
constexpr std::uint64_t kFrozenFirstSeed = 900001;
constexpr int kFrozenPosts = 300;

} // namespace tarvell::postsim

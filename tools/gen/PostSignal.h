#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarvell::gen {

// Deterministic pseudo-random numbers (splitmix64), so a seed gives the same file everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next();
    double Uniform(double low, double high);
    double Gaussian(); // standard normal, Box-Muller

private:
    std::uint64_t state_ = 0;
};

// The post and the test as they really are.
struct PostModel {
    double totalLength = 2.2;   // m, top to bottom
    double exposedLength = 0.8; // m, top to ground line
    double waveSpeed = 5100.0;  // m/s in the steel
    // Soil around the embedded part relative to a medium soil: stiffer soil echoes more at the
    // ground line, takes more of the wave at every metre it holds and damps the echoes.
    double soilStiffness = 1.0;
    int intervalUs = 10;
    int sampleCount = 1024;
    std::uint64_t seed = 1;
    std::optional<double> noiseMv; // of every blow; drawn per blow (3..8 mV) when not set
};

// What differs from one hammer blow to the next.
struct Blow {
    double amplitude = 1200.0; // peak of the incident pulse, mV
    double pulseWidthUs = 100.0;
    double startUs = 300.0; // time the incident pulse starts at the sensor
    double noiseMv = 5.0;
    std::uint64_t noiseSeed = 0;
};

// Three blows on the same post: amplitude, pulse width, trigger jitter and noise all vary.
std::array<Blow, 3> DrawBlows(const PostModel& post);

// The stress wave at the top sensor for one blow, sampled sampleCount times (at most 1024).
std::vector<std::int16_t> SynthesiseChannel(const PostModel& post, const Blow& blow);

} // namespace tarvell::gen

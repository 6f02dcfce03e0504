#pragma once

#include "data/FileData.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A third model of a struck post, unlike tarvell-gen's echo train and tarvell-postsim's chain of
// masses: the one-dimensional damped wave equation solved exactly in the frequency domain. The
// post is a stack of uniform segments (above ground, soil layers, splices, corroded stretches, a
// concrete footing), each with its own impedance, wave speed, material loss and distributed soil
// spring and dashpot; point attachments (a cap, a bracket on a bolted joint) and the toe are
// impedances. The top's mobility, times the hammer's force spectrum, the sensor's and the
// instrument's responses, gives the record through one inverse FFT, on a shifted Laplace contour
// so that nothing wraps around.
namespace tarvell::wavemodel {

enum class ToeKind { Soft, Stiff, Rock, Footing };
enum class RecordKind { Velocity, Acceleration };
enum class Material { Steel, Concrete };
enum class Shape { Tube, ISection, Solid }; // Solid: a concrete post

// A stretch of the post whose cross-section differs from the rest: a sleeve or weld (areaRatio
// above 1) or a corroded stretch (below 1).
struct SectionChange {
    double depth = 1.0;     // m from the top to where it begins
    double length = 0.2;    // m
    double areaRatio = 0.6; // its cross-section over the post's
};

// Soil around the shaft from the layer above (or the ground line) down to `bottom`; the last
// layer goes on below the toe.
struct SoilLayer {
    double bottom = 2.5; // m from the top
    // Dashpot per metre over the post's impedance (1/m): an echo from below loses about
    // exp(-damping) for each metre of the layer it crosses down and back.
    double damping = 0.2;
    double springHz = 150.0; // the soil spring's cut-off on the bare post, sqrt(k / (rho A)) / 2 pi
};

// The post in its soil, as it really is, and how the instrument records it.
struct Post {
    std::uint64_t seed = 0;
    Material material = Material::Steel;
    Shape shape = Shape::Tube;
    double length = 2.5;               // m, top to toe
    double exposed = 0.8;              // m, top to ground line
    double exposedHint = 0.8;          // m, the exposed length the operator typed in
    double waveSpeed = 5000.0;         // m/s, the true one
    double recordedWaveSpeed = 5000.0; // m/s, the one the operator set
    double materialLossUs = 0.05;      // Kelvin-Voigt time of the post's material
    double plugMass = 0.0;             // soil moving with the shaft, over the post's mass
    std::vector<SoilLayer> soil;       // from the ground line down, at least one
    ToeKind toe = ToeKind::Soft;
    // The toe (or the footing's base) as a dashpot over the impedance above it and a spring of
    // corner frequency k / (2 pi Z): a small dashpot is a soft toe, a large one rock.
    double toeResistance = 0.3;
    double toeSpringHz = 200.0;
    // Footing only: the post is cast in concrete from length - footingDepth down to its toe,
    // and the concrete goes on footingCover below it to the footing's base.
    double footingDepth = 0.0;     // m
    double footingCover = 0.0;     // m
    double footingMassRatio = 0.0; // concrete mass per metre over the post's
    double footingSpeed = 3800.0;  // m/s in the concrete
    double footingDamping = 0.0;   // soil on the footing's sides, as SoilLayer::damping
    // The rail's bracket and spacer: a mass (as a length of the post) on a bolted joint, whose
    // friction damps it.
    bool bracket = false;
    double bracketDepth = 0.55;        // m from the top
    double bracketMass = 0.05;         // m of the post's own mass
    double bracketJointHz = 5000.0;    // resonance of the mass on its joint
    double bracketJointDamping = 0.25; // of critical
    bool cap = false;
    double capMass = 0.02; // m of the post's own mass
    std::optional<SectionChange> splice;
    std::optional<SectionChange> reduced;
    int intervalUs = 10;
    int sampleCount = 1024;
};

// What differs from one blow to the next, and what the sensor and the instrument add to it.
struct Blow {
    double amplitude = 1500.0; // mV, peak of the incident pulse as recorded
    double widthUs = 100.0;    // duration of the hammer's contact
    double contactShape = 1.0; // post impedance over the hammer's (0.4..3): the pulse's skew
    double startUs = 200.0;    // time the contact begins
    double noiseMv = 4.0;      // white noise, standard deviation
    double colouredMv = 0.0;   // low-passed noise, standard deviation
    double colouredHz = 1000.0;
    double ringShare = 0.0; // share of the sensor's response through its mount resonance
    double ringHz = 12000.0;
    double ringDamping = 0.05; // of critical
    double driftMv = 0.0;      // slow baseline drift, amplitude
    double driftPeriodUs = 20000.0;
    double driftPhase = 0.0;
    std::uint64_t noiseSeed = 0;
};

struct Channel {
    std::vector<std::int16_t> samples; // sampleCount samples, mV
    // Largest |difference| between the record with the real toe and the same post on a toe that
    // neither reflects nor transmits differently from an infinite continuation of the post (for
    // a footing, the post going on in its soil from the footing's top), noiseless, over the
    // standard deviation of the noise added.
    double toeEchoOverNoise = 0.0;
};

struct PostTest {
    Post post;
    RecordKind record = RecordKind::Velocity;
    std::array<Blow, 3> blows;
    std::array<Channel, 3> channels;
};

// The class of a seed: seeds (8n - 7) .. 8n hold each toe kind with each record kind once, in
// an order drawn from n, so that any run of whole blocks is balanced.
ToeKind ToeKindOf(std::uint64_t seed);
RecordKind RecordKindOf(std::uint64_t seed);

// A post of the seed's toe kind: steel tube, I-section or concrete, 1.5..6 m, exposed
// 0.3..1.5 m, one to three soil layers, a bracket on about half, a cap on some tubes, a splice
// on about a quarter, a corroded stretch on some; 5, 8 or 10 us and 512 or 1024 samples, long
// enough to hold the first toe echo after the blow.
Post DrawPost(std::uint64_t seed);

// Three blows on the post: 60..200 us contacts starting 50..300 us into the record (anywhere
// up to 800 samples on a few posts, still before the first toe echo leaves the record), white
// and coloured noise, sensor ring on some posts, drift on some.
std::array<Blow, 3> DrawBlows(const Post& post);

// The noiseless record at the top for a blow of unit amplitude, sampleCount samples: the
// velocity over the incident pulse's peak velocity, or its time derivative per microsecond.
// `withToe` false puts an infinite continuation of the post under it (see Channel).
std::vector<double> TopSignal(const Post& post, const Blow& blow, RecordKind record,
                              bool withToe = true);

PostTest Simulate(const Post& post, RecordKind record, const std::array<Blow, 3>& blows);
PostTest Simulate(std::uint64_t seed); // draws a post of every class, deterministic per seed

// The test as the instrument's file holds it: sample count and interval, the recorded wave
// speed, the exposed length typed in, the raw samples; no markers.
std::unique_ptr<data::FileData> MakeRecord(const PostTest& test);

// The frozen evaluation set: seeds kFrozenFirstSeed .. kFrozenFirstSeed + kFrozenPosts - 1,
// never used while developing the method. Development uses seeds below kFrozenFirstSeed.
constexpr std::uint64_t kFrozenFirstSeed = 7000001;
constexpr int kFrozenPosts = 400;

const char* ToeKindName(ToeKind kind);       // "soft", "stiff", "rock", "footing"
const char* RecordKindName(RecordKind kind); // "velocity", "acceleration"
const char* MaterialName(Material material); // "steel", "concrete"
const char* ShapeName(Shape shape);          // "tube", "isection", "solid"

} // namespace tarvell::wavemodel

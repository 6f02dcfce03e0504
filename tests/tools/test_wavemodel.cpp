#include "wavemodel/WaveModel.h"

#include "data/FileData.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace tarvell::wavemodel {
namespace {

// A steel post in light soil with nothing on it but its toe, recorded long enough for three
// toe echoes.
Post QuietPost(ToeKind toe, double toeResistance, int interval = 5) {
    Post p;
    p.length = 2.4;
    p.exposed = 0.8;
    p.waveSpeed = 5000.0;
    p.recordedWaveSpeed = 5000.0;
    p.materialLossUs = 0.02;
    p.soil = {SoilLayer{100.0, 0.05, 30.0}};
    p.toe = toe;
    p.toeResistance = toeResistance;
    p.toeSpringHz = 20.0;
    p.intervalUs = interval;
    p.sampleCount = 1024;
    return p;
}

Blow CleanBlow(double widthUs = 80.0, double startUs = 200.0) {
    Blow b;
    b.widthUs = widthUs;
    b.startUs = startUs;
    b.contactShape = 1.5;
    return b;
}

// Sample of the largest value of `sign` in [from, to).
std::size_t PeakIn(const std::vector<double>& v, double from, double to, double sign) {
    auto k = static_cast<std::size_t>(std::max(from, 0.0));
    std::size_t best = k;
    for (; k < static_cast<std::size_t>(to) && k < v.size(); ++k) {
        if (sign * v[k] > sign * v[best]) {
            best = k;
        }
    }
    return best;
}

double LargestIn(const std::vector<double>& v, double from, double to) {
    double largest = 0.0;
    for (auto k = static_cast<std::size_t>(std::max(from, 0.0));
         k < static_cast<std::size_t>(to) && k < v.size(); ++k) {
        largest = std::max(largest, std::abs(v[k]));
    }
    return largest;
}

std::vector<double> Minus(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> d(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        d[i] = a[i] - b[i];
    }
    return d;
}

// Samples from the blow's start for a depth's round trip.
double RoundTrip(const Post& p, double depth) {
    return 2.0 * depth / p.waveSpeed * 1e6 / p.intervalUs;
}

// A soft toe sends back echoes of the impact's sign every 2L/c; rock, inverted ones alternating
// in sign; a toe matching the post hardly any; a footing, an inverted echo from its top. Every
// echo arrives where the round trip puts it, at every sampling interval.
TEST(WaveModel, ToeEchoesHaveTheirSignsAndArriveAtTheRoundTrip) {
    struct Case {
        ToeKind toe;
        double resistance;
        int interval;
        std::array<double, 3> signs; // of the first three echoes, 0 for a negligible one
    };
    const Case cases[] = {
        {ToeKind::Soft, 0.05, 5, {1, 1, 1}},   {ToeKind::Soft, 0.2, 10, {1, 1, 1}},
        {ToeKind::Rock, 10.0, 8, {-1, 1, -1}}, {ToeKind::Rock, 5.0, 5, {-1, 1, -1}},
        {ToeKind::Stiff, 1.0, 10, {0, 0, 0}},  {ToeKind::Footing, 0.8, 5, {-1, 1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << ToeKindName(c.toe) << " " << c.resistance << ", " << c.interval << " us");
        Post post = QuietPost(c.toe, c.resistance, c.interval);
        double reflector = post.length;
        if (c.toe == ToeKind::Footing) {
            post.footingDepth = 0.5;
            post.footingMassRatio = 4.0;
            post.footingSpeed = 4000.0;
            post.footingDamping = 0.1;
            reflector = post.length - post.footingDepth;
        }
        const Blow blow = CleanBlow(80.0, 40.0 * c.interval);
        const auto v = TopSignal(post, blow, RecordKind::Velocity);
        const double start = blow.startUs / c.interval;
        const auto impact = PeakIn(v, start, start + 100.0 / c.interval, 1.0);
        EXPECT_NEAR(v[impact], 1.0, 0.05) << "the incident pulse is the unit velocity";
        const double trip = RoundTrip(post, reflector);
        for (int n = 1; n <= 3; ++n) {
            const double sign = c.signs[static_cast<std::size_t>(n - 1)];
            const double at = static_cast<double>(impact) + n * trip;
            const double size = LargestIn(v, at - 0.25 * trip, at + 0.25 * trip);
            if (sign == 0.0) {
                EXPECT_LT(size, n == 1 ? 0.15 : 0.5) << "echo " << n;
                continue;
            }
            EXPECT_GT(size, 0.1) << "echo " << n;
            const auto echo = PeakIn(v, at - 0.25 * trip, at + 0.25 * trip, sign);
            EXPECT_NEAR(static_cast<double>(echo), at, 1.5) << "echo " << n;
            EXPECT_NEAR(sign * v[echo], size, 1e-9) << "echo " << n << " has the wrong sign";
        }
    }
}

// The acceleration record is the time derivative of the velocity record, sample for sample.
TEST(WaveModel, AccelerationIsTheDerivativeOfVelocity) {
    Post post = QuietPost(ToeKind::Rock, 6.0);
    post.bracket = true;
    post.bracketDepth = 0.5;
    post.soil = {SoilLayer{1.5, 0.3, 100.0}, SoilLayer{100.0, 0.6, 200.0}};
    const Blow blow = CleanBlow(100.0);
    const auto v = TopSignal(post, blow, RecordKind::Velocity);
    const auto a = TopSignal(post, blow, RecordKind::Acceleration);
    // Integrated back (trapezoids, a little off on the sharp onset), the acceleration gives the
    // velocity again.
    std::vector<double> integral(v.size(), 0.0);
    for (std::size_t k = 1; k < v.size(); ++k) {
        integral[k] = integral[k - 1] + 0.5 * (a[k - 1] + a[k]) * post.intervalUs;
    }
    EXPECT_NEAR(LargestIn(a, 0, 1e9), 1.0, 0.05) << "the incident's peak slope is the unit";
    const double velocityPeak = LargestIn(v, 0, 1e9);
    const double integralPeak = LargestIn(integral, 0, 1e9);
    for (std::size_t k = 0; k < v.size(); ++k) {
        ASSERT_NEAR(integral[k] / integralPeak, v[k] / velocityPeak, 0.02) << "sample " << k;
    }
    // Two lobes: the impact rises then falls.
    const double start = blow.startUs / post.intervalUs;
    const auto up = PeakIn(a, start, start + 20.0, 1.0);
    const auto down = PeakIn(a, start, start + 20.0, -1.0);
    EXPECT_LT(up, down);
    EXPECT_LT(a[down], -0.5);
}

// Where the post changes, an echo starts at that depth's round trip with the sign of the change:
// the ground line and a sleeve stiffen the post (inverted), a corroded stretch softens it
// (the impact's sign); a bracket is a mass near the top that rings with the top: its first echo
// is inverted and comes back again, before the ground line's.
TEST(WaveModel, ChangesAlongThePostEchoWhereTheyArePlaced) {
    struct Case {
        const char* name;
        double depth;
        double sign;
    };
    const Case cases[] = {{"ground", 1.4, -1},
                          {"sleeve", 0.9, -1},
                          {"reduced", 1.1, 1},
                          {"weld", 0.6, -1},
                          {"bracket", 0.45, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Post plain = QuietPost(ToeKind::Soft, 0.1);
        plain.length = 5.0;
        plain.exposed = 1.4;
        plain.soil = {SoilLayer{100.0, 0.4, 150.0}};
        plain.plugMass = 0.08;
        Post changed = plain;
        const std::string name = c.name;
        if (name == "ground") {
            plain.soil = {SoilLayer{100.0, 0.0, 0.0}};
            plain.plugMass = 0.0;
        } else if (name == "sleeve") {
            changed.splice = SectionChange{c.depth, 0.3, 1.6};
        } else if (name == "weld") {
            changed.splice = SectionChange{c.depth, 0.04, 1.3};
        } else if (name == "reduced") {
            changed.reduced = SectionChange{c.depth, 0.25, 0.6};
        } else {
            changed.bracket = true;
            changed.bracketDepth = c.depth;
            changed.bracketMass = 0.08;
            changed.bracketJointHz = 6000.0;
            changed.bracketJointDamping = 0.2;
        }
        const Blow blow = CleanBlow(60.0);
        const auto d = Minus(TopSignal(changed, blow, RecordKind::Velocity),
                             TopSignal(plain, blow, RecordKind::Velocity));
        const double start = blow.startUs / plain.intervalUs;
        const double width = blow.widthUs / plain.intervalUs;
        const double arrival = start + RoundTrip(plain, c.depth);
        EXPECT_LT(LargestIn(d, 0, arrival - 1.0), 1e-4) << "nothing before the round trip";
        const double size = LargestIn(d, arrival, arrival + 1.5 * width);
        EXPECT_GT(size, 0.02);
        const auto onset = static_cast<double>(
            std::find_if(d.begin(), d.end(), [&](double x) { return std::abs(x) > 0.1 * size; }) -
            d.begin());
        EXPECT_NEAR(onset, arrival + 0.25 * width, 0.3 * width);
        const auto first = PeakIn(d, arrival, arrival + width, c.sign);
        EXPECT_GT(c.sign * d[first], 0.5 * size) << "the echo starts with the wrong sign";
        if (name == "bracket") {
            // Rung again between bracket and top, well before the ground line answers.
            const double again = arrival + RoundTrip(plain, c.depth);
            EXPECT_GT(LargestIn(d, again, again + 1.5 * width), 0.15 * size);
            EXPECT_LT(again + 1.5 * width, start + RoundTrip(plain, plain.exposed));
        }
    }
}

// The reference without a toe echo is the post going on for ever: a toe that matches the post
// (no soil, no spring, the same impedance) gives none, a free one a strong one.
TEST(WaveModel, ToeEchoOverNoiseMeasuresTheToeAlone) {
    Post post = QuietPost(ToeKind::Stiff, 1.0, 10);
    post.soil = {SoilLayer{100.0, 0.0, 0.0}};
    post.materialLossUs = 0.0;
    post.toeSpringHz = 0.0;
    const std::array<Blow, 3> blows{CleanBlow(), CleanBlow(90.0), CleanBlow(100.0)};
    for (const Channel& channel : Simulate(post, RecordKind::Velocity, blows).channels) {
        EXPECT_LT(channel.toeEchoOverNoise, 0.05);
    }
    post.toe = ToeKind::Soft;
    post.toeResistance = 0.0;
    for (const Channel& channel : Simulate(post, RecordKind::Acceleration, blows).channels) {
        // A unit echo of the 1500 mV impact, doubled at the free top, over 4 mV of noise.
        EXPECT_GT(channel.toeEchoOverNoise, 300.0);
        EXPECT_LT(channel.toeEchoOverNoise, 1500.0);
    }
}

// Every seed gives the same test again and a record as the instrument writes it, 512 or 1024
// samples holding the first toe echo; the classes are balanced in blocks of eight seeds, so the
// frozen set holds 50 posts of each toe kind with each record kind.
TEST(WaveModel, SeedsAreDeterministicBalancedAndRecordable) {
    std::map<std::pair<ToeKind, RecordKind>, int> classes;
    for (int i = 0; i < kFrozenPosts; ++i) {
        const std::uint64_t seed = kFrozenFirstSeed + static_cast<std::uint64_t>(i);
        ++classes[{ToeKindOf(seed), RecordKindOf(seed)}];
    }
    EXPECT_EQ(classes.size(), 8u);
    for (const auto& [kind, count] : classes) {
        EXPECT_EQ(count, 50) << ToeKindName(kind.first) << " " << RecordKindName(kind.second);
    }

    std::map<int, int> counts;
    for (std::uint64_t seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE(seed);
        const PostTest test = Simulate(seed);
        const Post& p = test.post;
        EXPECT_EQ(p.toe, ToeKindOf(seed));
        EXPECT_EQ(test.record, RecordKindOf(seed));
        ++counts[p.sampleCount];
        const double firstEchoUs = test.blows[0].startUs + 2e6 * p.length / p.waveSpeed;
        EXPECT_LT(firstEchoUs + test.blows[0].widthUs, p.sampleCount * p.intervalUs);
        EXPECT_LE(std::abs(p.recordedWaveSpeed / p.waveSpeed - 1.0), 0.0301);
        const auto record = MakeRecord(test);
        EXPECT_EQ(record->sampleCount, p.sampleCount);
        EXPECT_EQ(record->sampleInterval, p.intervalUs);
        EXPECT_EQ(record->waveSpeed, std::lround(p.recordedWaveSpeed));
        EXPECT_FLOAT_EQ(record->exposedLengthHint, static_cast<float>(p.exposedHint));
        const PostTest again = Simulate(seed);
        for (std::size_t c = 0; c < 3; ++c) {
            const auto& samples = test.channels[c].samples;
            ASSERT_EQ(samples.size(), static_cast<std::size_t>(p.sampleCount));
            EXPECT_EQ(samples, again.channels[c].samples);
            EXPECT_TRUE(std::equal(samples.begin(), samples.end(), record->rawSamples[c].begin()));
            EXPECT_EQ(record->rawSamples[c][samples.size()], 0);
        }
        EXPECT_NE(test.channels[0].samples, test.channels[1].samples) << "three blows";
    }
    EXPECT_GT(counts[512], 0);
    EXPECT_GT(counts[1024], 0);
}

// The executable writes the files the library makes and a CSV line for each.
TEST(WaveModel, ExecutableWritesFilesAndTable) {
    test::TempFolder folder;
    const std::string command = std::string(TARVELL_WAVEMODEL) + " --first 5 --count 2 --out '" +
                                folder.Path().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const std::uint64_t seed : {5u, 6u}) {
        data::FileData record;
        ASSERT_TRUE(record.LoadFromFile(folder / ("W" + std::to_string(seed) + ".pt")));
        EXPECT_EQ(record.rawSamples, MakeRecord(Simulate(seed))->rawSamples);
        EXPECT_EQ(record.waveSpeed, MakeRecord(Simulate(seed))->waveSpeed);
    }
    std::ifstream csv(folder / "posts.csv");
    std::vector<std::string> lines;
    for (std::string line; std::getline(csv, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].rfind(std::string("5,") + ToeKindName(ToeKindOf(5)) + "," +
                                 RecordKindName(RecordKindOf(5)) + ",",
                             0),
              0u);
    EXPECT_NE(std::system((std::string(TARVELL_WAVEMODEL) + " --count x 2> /dev/null").c_str()), 0);
}

} // namespace
} // namespace tarvell::wavemodel

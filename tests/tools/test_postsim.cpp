#include "postsim/PostSim.h"

#include "data/FileData.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace tarvell::postsim {
namespace {

// A post in light soil on a free toe, recorded long enough for its toe echo.
Post QuietPost(double speed, int interval, double length = 2.0) {
    Post p;
    p.length = length;
    p.exposed = 0.6;
    p.waveSpeed = speed;
    p.shaftDamping = 0.05;
    p.shaftSpringHz = 50.0;
    p.toeDamping = 0.0;
    p.toeSpring = 0.1;
    p.intervalUs = interval;
    p.sampleCount = 1024;
    return p;
}

Blow CleanBlow(double widthUs, double startUs) {
    Blow b;
    b.widthUs = widthUs;
    b.startUs = startUs;
    return b;
}

// Sample of the largest value of `sign` in [from, to).
std::size_t PeakIn(const std::vector<double>& v, std::size_t from, std::size_t to, double sign) {
    std::size_t best = from;
    for (std::size_t k = from; k < to && k < v.size(); ++k) {
        if (sign * v[k] > sign * v[best]) {
            best = k;
        }
    }
    return best;
}

// The echo of a free toe has the impact's sign and comes back 2L/V after it, at either material's
// speed and every sampling interval; a toe that swallows the wave sends nothing back.
TEST(PostSim, FreeToeEchoesAtTheRoundTripAndAnAbsorbingToeDoesNot) {
    struct Case {
        double speed;
        int interval;
        double widthUs;
    };
    for (const Case c : {Case{5000, 5, 60}, Case{4800, 8, 120}, Case{3800, 10, 160}}) {
        SCOPED_TRACE(::testing::Message() << c.speed << " m/s, " << c.interval << " us");
        const Post post = QuietPost(c.speed, c.interval);
        const Blow blow = CleanBlow(c.widthUs, 40.0 * c.interval);
        const auto v = TopVelocity(post, blow, true);
        const auto impact =
            PeakIn(v, 0, static_cast<std::size_t>(60.0 + c.widthUs / c.interval), 1.0);
        EXPECT_NEAR(v[impact], 1.0, 0.05) << "the incident pulse is the unit velocity";
        const double roundTrip = 2.0 * post.length / post.waveSpeed * 1e6 / c.interval;
        const auto from = static_cast<std::size_t>(impact + 0.5 * roundTrip);
        const auto echo = PeakIn(v, from, static_cast<std::size_t>(impact + 1.5 * roundTrip), 1.0);
        EXPECT_NEAR(static_cast<double>(echo - impact), roundTrip, 1.0);
        // At the free top the returning wave doubles: light soil keeps most of that.
        EXPECT_GT(v[echo], 1.5);

        const auto absorbed = TopVelocity(post, blow, false);
        EXPECT_LT(absorbed[echo], 0.1 * v[echo]);
    }
}

// A reduced stretch echoes first with the impact's sign, then with the other at its end; the toe
// echo still follows. Heavy shaft damping swallows most of the toe echo.
TEST(PostSim, SectionChangeAndShaftDampingShapeTheEchoes) {
    Post post = QuietPost(5000, 5, 3.0);
    const Blow blow = CleanBlow(60, 200);
    const auto plain = TopVelocity(post, blow);
    post.section = SectionChange{1.0, 0.4, 0.5};
    const auto reduced = TopVelocity(post, blow);
    const auto impact = PeakIn(reduced, 0, 60, 1.0);
    const auto samples = [](double metres) { return 2.0 * metres / 5000.0 * 1e6 / 5.0; };
    const auto start = static_cast<std::size_t>(impact + samples(1.0));
    const auto end = static_cast<std::size_t>(impact + samples(1.4));
    EXPECT_GT(reduced[start], 0.2) << "start of the stretch";
    EXPECT_LT(reduced[end], -0.2) << "its end";
    EXPECT_LT(std::abs(plain[start]), 0.05) << "nothing there without it";
    const auto toe = static_cast<std::size_t>(impact + samples(3.0));
    EXPECT_GT(reduced[toe], 1.0);

    post.section.reset();
    post.shaftDamping = 3.0;
    const auto heavy = TopVelocity(post, blow);
    const auto withoutToe = TopVelocity(post, blow, false);
    const double echo = heavy[toe] - withoutToe[toe];
    EXPECT_GT(echo, 0.0);
    EXPECT_LT(echo, 0.15 * plain[toe]);
}

// Every drawn post's record holds its toe echo; speeds stay in their material's range, and the
// frozen seeds draw the posts they always drew.
TEST(PostSim, DrawnPostsStayInTheirRanges) {
    int concrete = 0;
    int sections = 0;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        const Post p = DrawPost(seed);
        SCOPED_TRACE(seed);
        if (p.material == Material::Steel) {
            EXPECT_TRUE(p.waveSpeed >= 4800 && p.waveSpeed <= 5200);
        } else {
            EXPECT_TRUE(p.waveSpeed >= 3600 && p.waveSpeed <= 4300);
            ++concrete;
        }
        EXPECT_TRUE(p.length >= 1.5 && p.length <= 6.0);
        EXPECT_GE(p.length - p.exposed, 0.5);
        const double echoEndUs = 60.0 * p.intervalUs + 2e6 * p.length / p.waveSpeed + 160.0;
        EXPECT_LE(echoEndUs, p.sampleCount * p.intervalUs);
        if (p.section) {
            ++sections;
            EXPECT_LE(p.section->depth + p.section->length, p.length - 0.3 + 1e-9);
        }
        for (const Blow& b : DrawBlows(p)) {
            EXPECT_TRUE(b.widthUs >= 60.0 && b.widthUs <= 160.0);
        }
    }
    EXPECT_TRUE(concrete > 60 && concrete < 180);
    EXPECT_TRUE(sections > 60 && sections < 150);
    // The first post of the frozen set; a change here changes the evaluation set.
    const Post frozen = DrawPost(kFrozenFirstSeed);
    EXPECT_NEAR(frozen.length, 2.2784, 1e-4);
}

// The executable writes the three channels as an instrument's file the program reads back.
TEST(PostSim, ExecutableWritesAReadableFile) {
    test::TempFolder folder;
    const std::string path = folder / "s.pt";
    const std::string command =
        std::string(TARVELL_POSTSIM) + " --seed 7 --out '" + path + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    data::FileData record;
    ASSERT_TRUE(record.LoadFromFile(path));
    const PostTest test = Simulate(7);
    EXPECT_EQ(record.sampleInterval, test.post.intervalUs);
    EXPECT_EQ(record.sampleCount, test.post.sampleCount);
    EXPECT_EQ(record.waveSpeed, std::lround(test.post.waveSpeed));
    for (std::size_t c = 0; c < 3; ++c) {
        const auto& samples = test.channels[c].samples;
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), record.rawSamples[c].begin()));
        EXPECT_GT(test.channels[c].toeEchoOverNoise, 0.0);
    }
    EXPECT_NE(std::system((std::string(TARVELL_POSTSIM) + " --out x 2> /dev/null").c_str()), 0);
}

} // namespace
} // namespace tarvell::postsim

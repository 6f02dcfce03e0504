/*
 * Checks synthesised channels against the marker analysis of the same post and blow. A table pins
 * the length arithmetic to exact floats; the signal tests draw blows, synthesise a channel and use
 * the indices from AnalyseChannel to place the windows in which Extremes looks for the blow and
 * its echoes. Signal and markers must describe the same post, or the windows miss the pulses.
 */
#include "gen/Analysis.h"
#include "gen/PostSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tarvell::gen {
namespace {

TEST(Generator, LengthsFollowTheProgramsArithmetic) {
    struct Case {
        std::int32_t from, to, intervalUs, waveSpeed;
        float expected;
    };
    // The length is half the path travelled: 50 to 300 is 250 samples of 10 us, and 2500 us at
    // 4000 m/s is 10 m, halved to 5. Swapped markers give a negative length, which need not mirror
    // the forward one: -0.714 against 0.713.
    const Case cases[] = {
        {50, 300, 10, 4000, 5.0f},  {50, 100, 10, 4000, 1.0f}, {37, 412, 8, 3500, 5.25f},
        {37, 88, 8, 3500, 0.713f}, // 0.714 in decimal, just below it as a float: truncated
        {88, 37, 8, 3500, -0.714f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgramLength(c.from, c.to, c.intervalUs, c.waveSpeed), c.expected)
            << c.from << ".." << c.to;
    }
}

// Window [from, from + width) of a channel.
std::pair<int, int> Extremes(const std::vector<std::int16_t>& s, int from, int width) {
    // The caller keeps from + width inside the channel and width above zero; an empty window would
    // leave no element to dereference.
    const auto begin = s.begin() + from;
    const auto [lo, hi] = std::minmax_element(begin, begin + width);
    return {*lo, *hi};
}

TEST(Generator, EchoesArriveWhereTheMarkersSayWithTheirSigns) {
    for (const int samples : {1024, 512}) {
        PostModel post;
        post.totalLength = 2.5;
        post.exposedLength = 0.9;
        post.intervalUs = 8;
        post.sampleCount = samples;
        post.seed = 7;
        const auto blows = DrawBlows(post);
        for (const auto& blow : blows) {
            const auto signal = SynthesiseChannel(post, blow);
            ASSERT_EQ(signal.size(), static_cast<std::size_t>(samples));
            const auto r = AnalyseChannel(post, blow, 5100);
            // Markers count on a 1024-sample scale, so a 512-sample channel is read at half the
            // index: marker 300 is sample 150.
            const int perSample = samples == 512 ? 2 : 1;
            const int width = static_cast<int>(blow.pulseWidthUs / post.intervalUs) + 2;

            const auto incident = Extremes(signal, r.topIndex / perSample, width);
            const auto ground = Extremes(signal, r.exposedIndex / perSample, width);
            const auto bottom = Extremes(signal, r.bottomIndex / perSample, width);
            EXPECT_GT(incident.second, 800) << "the blow fills most of a 1700 mV scale";
            EXPECT_LT(incident.second, 1700);
            EXPECT_LT(ground.first, -100) << "the ground line echoes with the opposite sign";
            EXPECT_GT(bottom.second, 300) << "the free bottom echoes with the same sign";
            EXPECT_LT(bottom.second, incident.second);

            // The lengths measured between the markers are the post's, within one sample.
            const double step = post.intervalUs * 1e-6 * 5100 / 2;
            // One step is 8 us * 5100 / 2 = 0.0204, so the tolerance is 0.0214.
            EXPECT_NEAR(r.totalLength, post.totalLength, step + 0.001);
            EXPECT_NEAR(r.exposedLength, post.exposedLength, step + 0.001);
            EXPECT_EQ(r.embeddedDepth, r.totalLength - r.exposedLength);
            EXPECT_EQ(r.topTime, r.topIndex / perSample * post.intervalUs);
        }
    }
}

TEST(Generator, SoilAndNoiseAsAsked) {
    PostModel post;
    post.totalLength = 4.0;
    post.exposedLength = 1.0;
    post.intervalUs = 5;
    // Each call overwrites the soil and noise of the shared post, and they stay set afterwards;
    // the lengths, and so the echo positions, are left alone.
    const auto channel = [&post](double soil, double noiseMv) {
        post.soilStiffness = soil;
        post.noiseMv = noiseMv;
        return SynthesiseChannel(post, DrawBlows(post)[0]);
    };
    const Blow blow = DrawBlows(post)[0];
    const auto r = AnalyseChannel(post, blow, 5100);
    const int width = static_cast<int>(blow.pulseWidthUs * 1.5 / post.intervalUs);
    // Stiffer soil: a deeper ground-line echo and a weaker toe echo.
    const auto soft = channel(0.5, 0.0);
    const auto stiff = channel(2.0, 0.0);
    // The echo is negative, so less means deeper: a soft trough of -200 asks for a stiff one below
    // -300.
    EXPECT_LT(Extremes(stiff, r.exposedIndex, width).first,
              1.5 * Extremes(soft, r.exposedIndex, width).first);
    EXPECT_LT(Extremes(stiff, r.bottomIndex, width).second,
              0.5 * Extremes(soft, r.bottomIndex, width).second);

    // Noise of 40 mV on every blow: the lead-in before the blow shows it.
    const auto noisy = channel(1.0, 40.0);
    double sum = 0.0;
    // Stops two samples short of the marker to keep the blow's rise out of the root mean square.
    for (int k = 0; k < r.topIndex - 2; ++k) {
        sum += noisy[static_cast<std::size_t>(k)] * noisy[static_cast<std::size_t>(k)];
    }
    EXPECT_NEAR(std::sqrt(sum / (r.topIndex - 2)), 40.0, 10.0);
}

} // namespace
} // namespace tarvell::gen

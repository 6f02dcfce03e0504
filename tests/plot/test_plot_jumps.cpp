#include "plot/SuggestBottom.h"
#include "plot/ViewLogic.h"
#include "postsim/PostRecord.h"
#include "postsim/PostSim.h"
#include "test_plot_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tarvell::plot {
namespace {

using testing::PlotFixture;

// A trace at a level of 100 with a little noise of ±2 and half-sine pulses of 12 samples.
void DrawPulses(PlotFixture& f, const std::vector<std::pair<int, int>>& pulses) {
    const std::int32_t n = SampleCount(f.record);
    for (std::int32_t i = 0; i < n; ++i) {
        f.view.displaySamples[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(100 + ((i * 7) % 5) - 2);
    }
    for (const auto& [centre, height] : pulses) {
        for (int k = -6; k <= 6; ++k) {
            const double shape = std::cos(k * M_PI / 12.0);
            f.view.displaySamples[static_cast<std::size_t>(centre + k)] +=
                static_cast<std::int16_t>(std::lround(height * shape));
        }
    }
}

TEST(PlotJumps, EchoesAreTheClearExtremesOfEitherSign) {
    // A blow, a soil echo of the other sign, a toe echo and, below the noise, a bump.
    const std::vector<std::pair<int, int>> pulses{{100, 2000}, {250, -300}, {400, 400}, {470, 6}};
    for (const std::int32_t samples : {1024, 512}) {
        SCOPED_TRACE(samples);
        PlotFixture f(samples);
        DrawPulses(f, pulses);
        const std::int32_t step = samples == 512 ? 2 : 1;
        EXPECT_EQ(EchoIndices(f.view, f.record),
                  (std::vector<std::int32_t>{100 * step, 250 * step, 400 * step}));
    }
}

TEST(PlotJumps, CtrlArrowsGoFromEchoToEchoShiftArrowsTenSamples) {
    for (const std::int32_t samples : {1024, 512}) {
        SCOPED_TRACE(samples);
        PlotFixture f(samples);
        DrawPulses(f, {{100, 2000}, {250, -300}, {400, 400}});
        const std::int32_t step = samples == 512 ? 2 : 1;
        // The last echo lies just past the view's right edge.
        const int width = 390 * step + 2;
        const ViewContext ctx = f.Ctx();
        f.view.mouseIndex = 150 * step;
        ASSERT_TRUE(JumpToEcho(f.view, ctx, 1, width));
        EXPECT_EQ(f.view.cursorIndex, 250 * step);
        EXPECT_EQ(f.view.cursorSet, 1);
        EXPECT_FALSE(JumpToEcho(f.view, ctx, 1, width));
        EXPECT_EQ(f.view.cursorIndex, 250 * step);
        ASSERT_TRUE(JumpToEcho(f.view, ctx, -1, width));
        EXPECT_EQ(f.view.cursorIndex, 100 * step);
        EXPECT_FALSE(JumpToEcho(f.view, ctx, -1, width));

        ASSERT_TRUE(ArrowFar(f.view, ctx, 1, width));
        EXPECT_EQ(f.view.cursorIndex, 110 * step);
        f.view.mouseIndex = 3 * step;
        ASSERT_TRUE(ArrowFar(f.view, ctx, -1, width));
        EXPECT_EQ(f.view.cursorIndex, step); // the first sample, as Home
        EXPECT_FALSE(ArrowFar(f.view, ctx, -1, width));
        f.view.mouseIndex = 385 * step;
        ASSERT_TRUE(ArrowFar(f.view, ctx, 1, width));
        EXPECT_EQ(f.view.cursorIndex, 390 * step); // the arrows' last column
    }
}

// On posts of the lumped-mass model with a clear toe echo, a few Ctrl+Right from the blow reach
// the toe; a wrong suggestion, an earlier echo, is fewer still.
TEST(PlotJumps, AFewJumpsFromTheBlowReachTheToe) {
    for (const std::uint64_t seed : {3u, 12u, 23u}) {
        SCOPED_TRACE(seed);
        const postsim::PostTest test = postsim::Simulate(seed);
        ASSERT_GT(test.channels[0].toeEchoOverNoise, 100.0);
        auto record = postsim::MakeRecord(test);
        DisplayState display;
        display.m_bFileLoaded = 1;
        MyViewState view;
        LoadViewFromRecord(view, *record, display);
        const ViewContext ctx{*record, display, 0, 0};
        const auto impact = ImpactPeakIndex(*record, std::span(view.displaySamples).first(1024));
        ASSERT_TRUE(impact.has_value());
        view.mouseIndex = *impact;
        int jumps = 0;
        while (jumps < 4 && JumpToEcho(view, ctx, 1, 2100)) {
            ++jumps;
            if (std::abs(LengthBetween(*record, *impact, view.cursorIndex) - test.post.length) <=
                0.10f) {
                break;
            }
        }
        EXPECT_NEAR(LengthBetween(*record, *impact, view.cursorIndex), test.post.length, 0.10);
    }
}

} // namespace
} // namespace tarvell::plot

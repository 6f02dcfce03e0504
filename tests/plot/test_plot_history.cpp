/*
 * Checks undo and redo over snapshots of three views and their record, then the arithmetic of
 * wave-speed calibration and of the exponential gain. A test changes the views or the record
 * directly and hands a fresh snapshot to Commit, which reports whether anything differed from the
 * current step. Undo and Redo move within the history and hand back a snapshot; the views change
 * when RestoreSnapshot applies it. Modified compares with the load or the last MarkSaved, not with
 * the last commit.
 */
#include "plot/AnalysisHistory.h"
#include "plot/ViewLogic.h"
#include "test_plot_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace tarvell::plot {
namespace {

// Three views over one record of 1024 samples at 10 us and 4000 m/s.
struct Views {
    std::unique_ptr<data::FileData> record = std::make_unique<data::FileData>();
    std::array<MyViewState, data::kChannels> states{};
    // Points into states of this same object, so a Views must stay where it was built; a moved one
    // would still point at the old states.
    ViewSet set{&states[0], &states[1], &states[2]};
    Views() {
        record->sampleCount = 1024;
        record->sampleInterval = 10;
        record->waveSpeed = 4000;
        for (std::size_t c = 0; c < 3; ++c) {
            states[c].channelIndex = static_cast<std::int32_t>(c);
            // Repeatable values from -1000 to 1000 that jump from sample to sample: k = 0 gives
            // -1000, k = 1 gives 7919 - 3 * 2001 - 1000 = 916.
            for (std::size_t k = 0; k < 1024; ++k)
                record->rawSamples[c][k] = static_cast<std::int16_t>((k * 7919) % 2001 - 1000);
            states[c].filterHz = 0;
            // Filter 0 fills the display samples with the raw ones, the state the undo of the
            // filter change must bring back.
            SetFilter(states[c], *record, 0);
        }
    }
    AnalysisSnapshot Now() const { return TakeSnapshot(set, *record); }
};

TEST(AnalysisHistory, UndoRedoEveryKindOfChangeAndTheSavedState) {
    Views v;
    AnalysisHistory history;
    // The loaded state is the first step and also the saved one, so the history starts unmodified.
    history.Reset(v.Now());
    EXPECT_FALSE(history.Modified());
    EXPECT_FALSE(history.Commit(v.Now())); // nothing changed

    v.states[1].topIndex = 50;
    v.states[1].topSet = 1;
    v.states[1].bottomIndex = 300;
    v.states[1].bottomSet = 1;
    EXPECT_TRUE(history.Commit(v.Now()));
    SetAmplitude(v.states[0], 900);
    history.Commit(v.Now());
    SetFilter(v.states[2], *v.record, 2000);
    history.Commit(v.Now());
    SetWaveSpeed(*v.record, 5000);
    history.Commit(v.Now());
    EXPECT_TRUE(history.Modified());

    // Back to the load, one step at a time; each step re-derives what the views show.
    RestoreSnapshot(*history.Undo(), v.set, *v.record);
    EXPECT_EQ(v.record->waveSpeed, 4000);
    // Nobody refreshed the readouts after the markers were set, so this length comes from the
    // restore: 2500 us * 4000 / 2 = 5 m. At the undone speed of 5000 it would be 6.25 m.
    EXPECT_FLOAT_EQ(v.states[1].totalLength, 5.0f); // (300 - 50) * 10 us * 4000 / 2
    RestoreSnapshot(*history.Undo(), v.set, *v.record);
    EXPECT_EQ(v.states[2].filterHz, 0);
    EXPECT_EQ(v.states[2].displaySamples[5], v.record->rawSamples[2][5]);
    RestoreSnapshot(*history.Undo(), v.set, *v.record);
    EXPECT_EQ(v.states[0].amplitudeFullScale, kDefaultAmplitude);
    RestoreSnapshot(*history.Undo(), v.set, *v.record);
    EXPECT_EQ(v.states[1].topSet, 0);
    EXPECT_TRUE(v.states[1].peakMarks.empty());
    EXPECT_FALSE(history.Undo());
    EXPECT_FALSE(history.Modified());

    // The two redos bring back the markers and then the amplitude; the filter and the speed are
    // still ahead as redo steps when the save is marked.
    RestoreSnapshot(*history.Redo(), v.set, *v.record);
    RestoreSnapshot(*history.Redo(), v.set, *v.record);
    EXPECT_EQ(v.states[0].amplitudeFullScale, 900);
    history.MarkSaved();
    EXPECT_FALSE(history.Modified());
    RestoreSnapshot(*history.Undo(), v.set, *v.record); // undo past the save: modified again
    EXPECT_TRUE(history.Modified());

    // A new change drops the redo steps.
    SetAmplitude(v.states[0], 1200);
    // The history stands at the marker step here, so this commit discards the amplitude of 900,
    // the filter and the speed that followed it.
    history.Commit(v.Now());
    EXPECT_FALSE(history.CanRedo());
}

// Results outlive their markers (a load or a clear sets them), so an undo that takes the bottom
// away puts back the results from before it, which the save would write.
TEST(AnalysisHistory, UndoPutsBackTheResultsOfTheStepBefore) {
    Views v;
    MyViewState& view = v.states[1];
    view.totalLength = std::nanf(""); // as read from a file
    view.topTime = 123;
    AnalysisHistory history;
    history.Reset(v.Now());
    EXPECT_FALSE(history.Modified()) << "a NaN length equals itself";
    // A plain float comparison calls NaN different from itself, so without special care this
    // unchanged state would be stored as a new step.
    EXPECT_FALSE(history.Commit(v.Now()));

    view.topIndex = 50;
    view.topSet = 1;
    // The readouts are not refreshed before this commit, so the step keeps the NaN length and the
    // top time of 123 that the undo below expects.
    history.Commit(v.Now());
    view.bottomIndex = 300;
    view.bottomSet = 1;
    RefreshReadouts(view, *v.record);
    history.Commit(v.Now());
    ASSERT_FLOAT_EQ(view.totalLength, 5.0f);

    RestoreSnapshot(*history.Undo(), v.set, *v.record);
    EXPECT_EQ(view.bottomSet, 0);
    EXPECT_TRUE(std::isnan(view.totalLength));
    EXPECT_EQ(view.topTime, 123);
    RestoreSnapshot(*history.Redo(), v.set, *v.record);
    EXPECT_FLOAT_EQ(view.totalLength, 5.0f);
    EXPECT_EQ(view.topTime, 500); // 50 x 10 us
}

TEST(AnalysisHistory, KeepsTheLatestStepsAtDepth) {
    Views v;
    AnalysisHistory history;
    history.Reset(v.Now());
    for (int i = 1; i <= 250; ++i) {
        // A different amplitude each time, so that no commit is dropped as unchanged.
        SetAmplitude(v.states[0], 1000 + i);
        history.Commit(v.Now());
    }
    int undone = 0;
    while (history.Undo())
        ++undone;
    // The depth counts stored states, the current one included, so one undo fewer than kDepth is
    // possible although 250 changes were made.
    EXPECT_EQ(undone, static_cast<int>(AnalysisHistory::kDepth) - 1);
    EXPECT_GE(undone, 100);
}

TEST(Calibration, SpeedFromAKnownLength) {
    struct Case {
        std::int32_t interval, top, bottom;
        double metres;
        std::optional<std::int32_t> speed;
    };
    // The speed is twice the length over the echo time: 2 * 2.000 m / 1000 us = 4000 m/s. A bottom
    // not below the top, or a length not above zero, gives no speed.
    const Case cases[] = {
        {10, 50, 150, 2.000, 4000}, // Tb - TO = 1000 us
        {5, 40, 440, 2.000, 2000},  // 2000 us
        {8, 37, 412, 5.250, 3500},  // 3000 us
        {10, 150, 50, 2.000, std::nullopt}, {10, 50, 50, 2.000, std::nullopt},
        {10, 50, 150, 0.0, std::nullopt},   {10, 50, 150, -1.0, std::nullopt},
    };
    for (const Case& c : cases) {
        testing::PlotFixture f(1024, c.interval, 4000);
        const auto speed = CalibratedWaveSpeed(f.record, c.top, c.bottom, c.metres);
        EXPECT_EQ(speed, c.speed) << c.top << " " << c.bottom << " " << c.metres;
        if (speed) {
            EXPECT_FLOAT_EQ(Length(c.top, c.bottom, c.interval, *speed),
                            static_cast<float>(c.metres));
        }
    }
}

TEST(Calibration, ClosestLengthWhenTheFormulasSpeedTruncatesShort) {
    // 0.714 m over 51 samples of 8 us: the rounded speed gives 0.713 after the millimetre cut.
    testing::PlotFixture f(1024, 8, 4000);
    // The formula gives 1.428 m / 408 us = 3500 m/s, which reads as 0.713. One more, 3501, gives
    // 0.7142 m and reads as 0.714.
    const auto speed = CalibratedWaveSpeed(f.record, 37, 88, 0.714);
    ASSERT_TRUE(speed);
    EXPECT_FLOAT_EQ(Length(37, 88, 8, *speed), 0.714f);
}

// Steel and concrete lie within 2500..6500 m/s, both ends included; a calibration outside asks.
TEST(Calibration, UsualSpeedsOfSteelAndConcrete) {
    for (const auto& [speed, usual] :
         std::initializer_list<std::pair<std::int32_t, bool>>{{2499, false},
                                                              {2500, true},
                                                              {5100, true},
                                                              {6500, true},
                                                              {6501, false},
                                                              {0, false},
                                                              {-4000, false},
                                                              {91744, false}}) {
        EXPECT_EQ(IsUsualWaveSpeed(speed), usual) << speed;
    }
}

TEST(ExponentialGain, OneAtTheTopToTheEndGainAtTheLastSample) {
    EXPECT_FLOAT_EQ(ExponentialGain(0, 0, 1023, 10.0f), 1.0f);
    EXPECT_FLOAT_EQ(ExponentialGain(100, 200, 1023, 10.0f), 1.0f); // before the top
    EXPECT_FLOAT_EQ(ExponentialGain(1023, 200, 1023, 10.0f), 10.0f);
    // Halfway between top and end the gain is the square root of the end gain: 411 of 823 samples
    // gives 100 to the power 0.499, about 9.97.
    EXPECT_NEAR(ExponentialGain(200 + 823 / 2, 200, 1023, 100.0f), 10.0f, 0.1f);
    // With the top on the last sample there is no span to divide by; the gain must stay 1.
    EXPECT_FLOAT_EQ(ExponentialGain(500, 1023, 1023, 10.0f), 1.0f);
}

} // namespace
} // namespace tarvell::plot

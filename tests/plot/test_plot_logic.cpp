/*
 * Checks the plot view's rules by calling its functions directly on views and records built in
 * code. Positions are display indices: a 1024-sample record has one per sample, a 512-sample
 * record two, so many tables repeat a case at both sizes. Mouse and arrow input set mouseIndex,
 * the cursor is placed from that, and a marker command takes its position from the cursor and uses
 * it up. Lengths, times, peak marks and the save rule then follow from the markers. The record and
 * the display state are shared between views, while cursor, markers and zoom belong to each view.
 */
#include "plot/ViewLogic.h"
#include "test_plot_fixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tarvell::plot {
namespace {

using testing::PlotFixture;

// Marker positions are display indices, lengths are in metres and times in microseconds.
struct LengthCase {
    std::int32_t samples, interval, speed, top, exposed, bottom;
    float total, exposedLength, depth;
    std::int32_t topTime, bottomTime;
};

TEST(PlotFormulas, LengthsDepthAndTimes) {
    // First case: 250 samples of 10 us are 2500 us, times 4000 / 2 gives 5 m; the exposed part is
    // 50 samples or 1 m, and the depth is the difference, 4 m. At 512 samples the index is halved
    // with the remainder dropped, so 101 and 100 both mean sample 50. A zero speed clears the
    // lengths but keeps the times; a zero interval clears both.
    const std::vector<LengthCase> cases{
        {1024, 10, 4000, 50, 100, 300, 5.000f, 1.000f, 4.000f, 500, 3000},
        // 0.714 in double becomes 0.71399999 in single, so the millimetre cut gives 0.713.
        {1024, 8, 3500, 37, 88, 412, 5.250f, 0.713f, 4.537f, 296, 3296},
        // Two display indices per sample: the same post as the first case.
        {512, 10, 4000, 100, 200, 600, 5.000f, 1.000f, 4.000f, 500, 3000},
        {512, 10, 4000, 101, 201, 601, 5.000f, 1.000f, 4.000f, 500, 3000},
        {1024, 10, 0, 50, 100, 300, 0.0f, 0.0f, 0.0f, 500, 3000},
        {1024, 0, 4000, 50, 100, 300, 0.0f, 0.0f, 0.0f, 0, 0},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "N " << c.samples << " top " << c.top);
        PlotFixture f(c.samples, c.interval, c.speed);
        f.view.topIndex = c.top;
        f.view.exposedIndex = c.exposed;
        f.view.bottomIndex = c.bottom;
        f.view.topSet = f.view.bottomSet = 1; // the exposed length counts without its flag
        RefreshReadouts(f.view, f.record);
        EXPECT_FLOAT_EQ(f.view.totalLength, c.total);
        EXPECT_FLOAT_EQ(f.view.exposedLength, c.exposedLength);
        EXPECT_FLOAT_EQ(f.view.embeddedDepth, c.depth);
        EXPECT_EQ(f.view.topTime, c.topTime);
        EXPECT_EQ(f.view.bottomTime, c.bottomTime);
    }
}

// The total length and the top time wait for top and bottom together: with only the top set, the
// length from the file stays and the time is not filled in, though 50 x 10 us would give 500.
TEST(PlotFormulas, ReadoutsWaitForTheirMarkers) {
    PlotFixture f;
    f.view.topIndex = 50;
    f.view.bottomIndex = 300;
    f.view.topSet = 1;
    f.view.totalLength = 9.0f; // as loaded from the file
    RefreshReadouts(f.view, f.record);
    EXPECT_EQ(f.view.totalLength, 9.0f);
    EXPECT_EQ(f.view.topTime, 0);

    f.view.cursorIndex = 25;
    f.view.cursorSet = 1;
    RefreshReadouts(f.view, f.record);
    // The cursor length needs no bottom marker and keeps its sign: 25 samples before the top are
    // -250 us, times 4000 / 2 gives -0.5 m.
    EXPECT_EQ(f.view.cursorLength, -0.5f); // left of the top marker
}

// The hint is the exposed length in metres; an empty result means that no default position can be
// worked out.
struct ExposedCase {
    std::int32_t samples, interval, speed, top;
    float hint;
    std::optional<std::int32_t> expected;
};

TEST(PlotFormulas, DefaultExposedMarker) {
    // The hint is turned into echo time and then into samples: 2 * 1 m / 4000 m/s = 500 us, or 50
    // samples past the top. In the second case 0.5 m is 35.7 samples, and the fraction is dropped:
    // 37 + 35 = 72. A zero speed or interval would mean dividing by zero, so there is no default.
    const std::vector<ExposedCase> cases{
        {1024, 10, 4000, 50, 1.0f, 100},         {1024, 8, 3500, 37, 0.5f, 72},
        {512, 10, 4000, 100, 1.0f, 200},         {1024, 10, 0, 50, 1.0f, std::nullopt},
        {1024, 0, 4000, 50, 1.0f, std::nullopt},
    };
    for (const ExposedCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "speed " << c.speed << " top " << c.top);
        PlotFixture f(c.samples, c.interval, c.speed);
        f.record.exposedLengthHint = c.hint;
        EXPECT_EQ(DefaultExposedIndex(f.record, c.top), c.expected);
    }
}

TEST(PlotCursor, AmplitudeIsReadOnlyInsideTheFilledSamples) {
    PlotFixture f(512);
    f.view.displaySamples[151] = -42;
    f.view.displaySamples[600] = 7; // beyond the record's samples
    // Indices 302 and 303 both halve to sample 151. Index 1200 halves to 600, which lies in the
    // array but past the 512 filled samples, so the 7 there must not show. Indices outside the
    // display read as 0 too.
    EXPECT_EQ(AmplitudeAt(f.view, f.record, 302), -42.0f);
    EXPECT_EQ(AmplitudeAt(f.view, f.record, 303), -42.0f);
    EXPECT_EQ(AmplitudeAt(f.view, f.record, 1200), 0.0f);
    EXPECT_EQ(AmplitudeAt(f.view, f.record, 5000), 0.0f);
    EXPECT_EQ(AmplitudeAt(f.view, f.record, -1), 0.0f);
}

// An expected cursorIndex of -1 means that the click places no cursor; cursorTime is in
// microseconds.
struct ClickCase {
    std::int32_t samples;
    float zoom;
    int x;
    std::int32_t selected;
    std::int32_t mouseIndex, cursorIndex, cursorTime;
};

TEST(PlotCursor, ButtonUp) {
    // The pixel is divided by the zoom and cut to a whole index: 301 / 2 = 150, 301 / 0.5 = 602.
    // At 512 samples an odd index moves up, not down, so 301 becomes 302, which is sample 151 at
    // 1510 us.
    const std::vector<ClickCase> cases{
        {512, 1.0f, 301, 0, 302, 302, 1510}, // odd x moves to the sample's even index
        {512, 1.0f, 300, 0, 300, 300, 1500},  {1024, 1.0f, 301, 0, 301, 301, 3010},
        {1024, 2.0f, 301, 0, 150, 150, 1500}, {1024, 0.5f, 301, 0, 602, 602, 6020},
        {512, 1.0f, 301, 1, 302, -1, 0}, // another view is selected: no cursor here
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "N " << c.samples << " zoom " << c.zoom);
        PlotFixture f(c.samples);
        f.view.zoom = c.zoom;
        f.view.displaySamples[151] = 33;
        // The fixture's view is channel 0, so selecting 1 makes it the unselected view: it still
        // notes the mouse position but gets no cursor.
        ButtonUp(f.view, f.Ctx(c.selected), c.x);
        EXPECT_EQ(f.view.mouseIndex, c.mouseIndex);
        EXPECT_EQ(f.view.cursorIndex, c.cursorIndex);
        EXPECT_EQ(f.view.cursorSet, c.cursorIndex >= 0 ? 1 : 0);
        EXPECT_EQ(f.view.cursorTime, c.cursorTime);
    }
    PlotFixture f(512);
    f.view.displaySamples[151] = 33;
    ButtonUp(f.view, f.Ctx(), 301);
    EXPECT_EQ(f.view.cursorAmplitude, 33.0f);
}

TEST(PlotCursor, BeforeAnyLoadTheCursorIsOnlyFlagged) {
    PlotFixture f;
    // With no file loaded a click still notes the mouse index and sets the flag, yet cursorIndex
    // keeps its initial -1. A set cursorSet alone therefore does not promise a usable index.
    f.display.m_bFileLoaded = 0;
    ButtonUp(f.view, f.Ctx(), 40);
    EXPECT_EQ(f.view.mouseIndex, 40);
    EXPECT_EQ(f.view.cursorSet, 1);
    EXPECT_EQ(f.view.cursorIndex, -1);
}

TEST(PlotCursor, DragMovesTheCursorOfTheSelectedView) {
    PlotFixture f;
    MyViewState v0, v1, v2;
    v0.channelIndex = 0;
    v1.channelIndex = 1;
    v2.channelIndex = 2;
    v1.zoom = 2.0f;
    v0.displaySamples[40] = 12;
    const ViewSet views{&v0, &v1, &v2};

    // The drag happens in view 1 but view 0 is selected. Pixel 80 at view 1's zoom of 2 is index
    // 40; both views take it as mouse index, but only the selected one gets the cursor, and its
    // number is returned.
    EXPECT_EQ(Drag(views, 1, f.Ctx(0), 80), 0);
    EXPECT_EQ(v1.mouseIndex, 40);
    EXPECT_EQ(v1.cursorSet, 0);
    EXPECT_EQ(v0.mouseIndex, 40);
    EXPECT_EQ(v0.cursorIndex, 40);
    EXPECT_EQ(v0.cursorTime, 400);
    EXPECT_EQ(v0.cursorAmplitude, 12.0f);

    EXPECT_EQ(Drag(views, 2, f.Ctx(2), 81), 2); // no odd correction while dragging
    EXPECT_EQ(v2.cursorIndex, 81);

    // With no view selected, just the dragged view's mouse index follows, 30 / 2 = 15, and -1
    // reports that no cursor moved.
    EXPECT_EQ(Drag(views, 1, f.Ctx(-1), 30), -1);
    EXPECT_EQ(v1.mouseIndex, 15);
    EXPECT_EQ(v1.cursorSet, 0);
}

TEST(PlotCursor, ArrowKeysStopAtTheEdges) {
    constexpr int width = 100;
    struct Case {
        std::int32_t samples, from;
        bool right, moves;
        std::int32_t to, time; // time in µs at 10 µs a sample; 512 samples: two indices each
    };
    // A key moves by one sample, which is two indices at 512 samples. The lowest position is one
    // step, not 0, and the highest is width - 2 = 98. From 97 at 512 samples the next would be 99,
    // so the key is refused instead of moving part of the way.
    const std::vector<Case> cases{
        {1024, 2, false, true, 1, 10},   {1024, 1, false, false, 1, 0},
        {512, 4, false, true, 2, 10},    {512, 2, false, false, 2, 0},
        {1024, 97, true, true, 98, 980}, {1024, 98, true, false, 98, 0},
        {512, 96, true, true, 98, 490},  {512, 97, true, false, 97, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "N " << c.samples << " from " << c.from);
        PlotFixture f(c.samples);
        f.view.mouseIndex = c.from;
        const bool moved =
            c.right ? ArrowRight(f.view, f.Ctx(), width) : ArrowLeft(f.view, f.Ctx());
        EXPECT_EQ(moved, c.moves);
        EXPECT_EQ(f.view.mouseIndex, c.to);
        // A refused key changes nothing, so the cursor keeps its initial -1 even though mouseIndex
        // holds a position.
        EXPECT_EQ(f.view.cursorIndex, c.moves ? c.to : -1);
        if (c.moves) {
            EXPECT_EQ(f.view.cursorTime, c.time);
        }
    }
}

TEST(PlotKeys, AmplitudeStepsAndLimits) {
    MyViewState v;
    v.amplitudeFullScale = 250;
    // Up lowers the full scale by 100 and down raises it by 100. From 150 a further step to 50 is
    // refused, and so is one beyond 10050; a refused step leaves the value as it is, without
    // clamping it.
    EXPECT_TRUE(AmplitudeUp(v));
    EXPECT_EQ(v.amplitudeFullScale, 150);
    EXPECT_FALSE(AmplitudeUp(v));
    EXPECT_EQ(v.amplitudeFullScale, 150);
    v.amplitudeFullScale = 9950;
    EXPECT_TRUE(AmplitudeDown(v));
    EXPECT_EQ(v.amplitudeFullScale, 10050);
    EXPECT_FALSE(AmplitudeDown(v));
    EXPECT_EQ(v.amplitudeFullScale, 10050);
}

void SetCursor(PlotFixture& f, std::int32_t index) {
    // PlaceCursor takes its position from mouseIndex, so this has to be set first.
    f.view.mouseIndex = index;
    PlaceCursor(f.view, f.Ctx());
}

TEST(PlotMarkers, PreconditionsAndCursorUse) {
    PlotFixture f;
    f.record.exposedLengthHint = 1.0f;

    SetCursor(f, 300);
    EXPECT_FALSE(PlaceBottom(f.view, f.Ctx())); // needs the top
    EXPECT_FALSE(PlaceExposed(f.view, f.Ctx()));
    EXPECT_EQ(f.view.bottomSet, 0);
    EXPECT_EQ(f.view.cursorIndex, 300); // an ignored command keeps the cursor

    SetCursor(f, 50);
    // An accepted marker command uses the cursor up: the index goes back to -1 and the flag to 0.
    // Each later marker in this test therefore needs its own SetCursor.
    EXPECT_TRUE(PlaceTop(f.view, f.Ctx()));
    EXPECT_EQ(f.view.topIndex, 50);
    EXPECT_EQ(f.view.topSet, 1);
    EXPECT_EQ(f.view.cursorIndex, -1);
    EXPECT_EQ(f.view.cursorSet, 0);

    EXPECT_FALSE(PlaceExposed(f.view, f.Ctx())); // needs the bottom too

    SetCursor(f, 300);
    // Placing the bottom also places the exposed marker at its default: 1 m is 50 samples at 4000
    // m/s and 10 us, so 50 + 50 = 100.
    EXPECT_TRUE(PlaceBottom(f.view, f.Ctx()));
    EXPECT_EQ(f.view.bottomIndex, 300);
    EXPECT_EQ(f.view.exposedIndex, 100); // default from the exposed-length hint
    EXPECT_EQ(f.view.exposedSet, 1);

    SetCursor(f, 120);
    EXPECT_TRUE(PlaceExposed(f.view, f.Ctx()));
    EXPECT_EQ(f.view.exposedIndex, 120);

    // Without a cursor the markers stay where they are.
    f.view.mouseIndex = 200;
    // The cursor was used up by the last PlaceExposed, and a mouse index alone does not stand in
    // for it. The commands still return true, since their required markers are set; true does not
    // mean that a marker moved.
    EXPECT_TRUE(PlaceTop(f.view, f.Ctx()));
    EXPECT_TRUE(PlaceBottom(f.view, f.Ctx()));
    EXPECT_TRUE(PlaceExposed(f.view, f.Ctx()));
    EXPECT_EQ(f.view.topIndex, 50);
    EXPECT_EQ(f.view.bottomIndex, 300);
    EXPECT_EQ(f.view.exposedIndex, 120);
}

TEST(PlotMarkers, BottomWithoutCursorStillPlacesTheDefaultExposedMarker) {
    PlotFixture f(1024, 8, 3500);
    f.record.exposedLengthHint = 0.5f;
    f.view.topIndex = 37;
    f.view.topSet = 1;
    // Accepted because the top is set, but without a cursor no bottom is placed.
    EXPECT_TRUE(PlaceBottom(f.view, f.Ctx()));
    EXPECT_EQ(f.view.bottomSet, 0);
    EXPECT_EQ(f.view.exposedSet, 0) << "no bottom yet, so nothing lies before it";
    f.view.bottomIndex = 300;
    f.view.bottomSet = 1;
    // The bottom is now set by hand, so the same command, still without a cursor, places the
    // default: 0.5 m is 35.7 samples, cut to 35, and 37 + 35 = 72.
    EXPECT_TRUE(PlaceBottom(f.view, f.Ctx()));
    EXPECT_EQ(f.view.exposedIndex, 72);
    EXPECT_EQ(f.view.exposedSet, 1);

    PlotFixture still(1024, 10, 0); // no wave speed: no default position
    still.record.exposedLengthHint = 1.0f;
    still.view.topSet = 1;
    EXPECT_TRUE(PlaceBottom(still.view, still.Ctx()));
    EXPECT_EQ(still.view.exposedSet, 0);
}

// The default exposed marker goes where the instrument's exposed length puts it only from the top
// up to before the bottom; otherwise it is left out, and said to be.
TEST(PlotMarkers, DefaultExposedMarkerOnlyBetweenTopAndBottom) {
    // leftOut is true just when a default position exists but does not fit. Without a wave speed
    // there is no position to leave out, so it stays false. The top itself is allowed and the
    // bottom is not: with the default at 100, a bottom at 101 keeps the marker and one at 100
    // drops it. A hint of 10 m would land at 550, one of -0.5 m at 25.
    struct Case {
        const char* name;
        std::int32_t speed;
        float hint;
        std::int32_t bottom;
        std::int32_t exposedSet, exposedIndex;
        bool leftOut;
    };
    // Top at 50; 1 m is 50 display indices at 4000 m/s and 10 us.
    const Case cases[] = {
        {"between", 4000, 1.0f, 300, 1, 100, false},
        {"no exposed length: on the top", 4000, 0.0f, 300, 1, 50, false},
        {"one index before the bottom", 4000, 1.0f, 101, 1, 100, false},
        {"on the bottom", 4000, 1.0f, 100, 0, 0, true},
        {"past the bottom", 4000, 10.0f, 300, 0, 0, true},
        {"above the top", 4000, -0.5f, 300, 0, 0, true},
        {"no wave speed: no default", 0, 1.0f, 300, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlotFixture f(1024, 10, c.speed);
        f.record.exposedLengthHint = c.hint;
        f.view.topIndex = 50;
        f.view.topSet = 1;
        SetCursor(f, c.bottom);
        ASSERT_TRUE(PlaceBottom(f.view, f.Ctx()));
        EXPECT_EQ(f.view.exposedSet, c.exposedSet);
        EXPECT_EQ(f.view.exposedIndex, c.exposedIndex);
        // Asked after the placement, from the view's markers and the record's hint alone; the view
        // needs no separate note that the default was dropped.
        EXPECT_EQ(DefaultExposedLeftOut(f.view, f.record), c.leftOut);
    }
}

// What a save of the selected channel would write that is no result: no top or bottom, or a
// bottom at or above the ground line (the exposed marker, or without one where the instrument's
// exposed length puts it), or above the top.
TEST(PlotSaveRule, RefusesAnalysesThatAreNoResult) {
    // A missing top or bottom is reported first, whatever the other fields hold. After that the
    // bottom must lie strictly below the ground line; equal counts as not below.
    struct Case {
        const char* name;
        std::int32_t topSet, bottom, exposed; // exposed 0: not placed
        float hint;
        std::optional<SaveProblem> expected;
    };
    constexpr auto kNone = SaveProblem::NoTopOrBottom;
    constexpr auto kAbove = SaveProblem::BottomNotBelowGround;
    // Top at 50; the exposed length of 1 m puts the ground line at 100.
    const Case cases[] = {
        {"nothing placed", 0, 0, 0, 1.0f, kNone},
        {"top only", 1, 0, 0, 1.0f, kNone},
        {"bottom only", 0, 300, 0, 1.0f, kNone},
        {"below the exposed length's ground line", 1, 300, 0, 1.0f, std::nullopt},
        {"on that ground line", 1, 100, 0, 1.0f, kAbove},
        {"above it", 1, 80, 0, 1.0f, kAbove},
        {"below the exposed marker", 1, 300, 120, 1.0f, std::nullopt},
        {"the marker counts, not the exposed length", 1, 300, 120, 10.0f, std::nullopt},
        {"on the exposed marker", 1, 300, 300, 1.0f, kAbove},
        {"above the exposed marker", 1, 110, 120, 1.0f, kAbove},
        {"no exposed length, below the top", 1, 300, 0, 0.0f, std::nullopt},
        {"above the top", 1, 40, 0, 0.0f, kAbove},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlotFixture f(1024, 10, 4000);
        f.record.exposedLengthHint = c.hint;
        // Positions of 0 stand for unplaced markers, and the flags follow from them, so that a
        // case cannot have a flag and a position that disagree.
        f.view.topIndex = c.topSet ? 50 : 0;
        f.view.topSet = c.topSet;
        f.view.bottomIndex = c.bottom;
        f.view.bottomSet = c.bottom > 0 ? 1 : 0;
        f.view.exposedIndex = c.exposed;
        f.view.exposedSet = c.exposed > 0 ? 1 : 0;
        // In the case where the marker counts, the hint of 10 m would put the ground line at 550,
        // past the bottom at 300, but the exposed marker at 120 takes precedence and the save is
        // allowed. With a hint of 0 the ground line is the top itself, so a bottom at 40 is
        // refused.
        EXPECT_EQ(SaveRefusal(f.view, f.record), c.expected);
    }
    // Without a wave speed no exposed length places a ground line; the marker still does.
    PlotFixture f(1024, 10, 0);
    f.record.exposedLengthHint = 1.0f;
    f.view.topIndex = 50;
    f.view.bottomIndex = 80;
    f.view.topSet = f.view.bottomSet = 1;
    // The same markers with a speed of 4000 are refused in the table above, because 1 m then
    // reaches index 100. Here just the top at 50 is left to compare with, and 80 lies below it.
    EXPECT_EQ(SaveRefusal(f.view, f.record), std::nullopt);
    f.view.exposedIndex = 90;
    f.view.exposedSet = 1;
    EXPECT_EQ(SaveRefusal(f.view, f.record), kAbove);
}

TEST(PlotMarkers, PeakMarks) {
    // For a 512-sample record the top and the expected marks are display indices, twice the sample
    // number; a top of 21 still means sample 10.
    struct Case {
        std::int32_t samples, top, topValue;
        std::vector<std::int32_t> expected;
    };
    // Same-polarity magnitude peaks at samples 15, 20 (too close), 40, 45 (too close) and a tie
    // at 60/61; a negative peak at 30.
    const std::vector<Case> cases{
        {1024, 10, 50, {15, 40, 60}},
        {1024, 10, -5, {30}},
        {1024, 10, 0, {30}},
        {512, 20, 50, {30, 80, 120}}, // display indices of samples 15, 40, 60
        {512, 21, 50, {30, 80, 120}},
        {1024, std::numeric_limits<std::int32_t>::max(), 50, {}}, // a top read from a file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "N " << c.samples << " top " << c.top);
        PlotFixture f(c.samples);
        auto& d = f.view.displaySamples;
        // The value at the top chooses the polarity: 50 finds the positive peaks, -5 the negative
        // one, and 0 counts as negative. In the last case the top lies far outside the samples and
        // must give no marks instead of a read out of bounds.
        d[10] = static_cast<std::int16_t>(c.topValue);
        d[15] = 80;
        // Higher than the peak at 15 but too close behind it: the first peak found keeps its mark,
        // not the larger of the two.
        d[20] = 90;
        d[30] = -100;
        d[40] = 60;
        d[45] = 70;
        d[60] = 60;
        // Equal to the sample before it; of such a pair the first, 60, is marked.
        d[61] = 60;
        f.view.topIndex = c.top;
        RebuildPeakMarks(f.view, f.record);
        EXPECT_EQ(f.view.peakMarks, c.expected);
    }
}

// After a mark the search goes on 11 indices further: a second peak 10 apart is passed over.
TEST(PlotMarkers, PeakMarksAreAtLeastElevenApart) {
    struct Case {
        std::int32_t gap;
        std::vector<std::int32_t> expected;
    };
    const std::vector<Case> cases{
        {5, {15}},
        {10, {15}},
        {11, {15, 26}},
        {15, {15, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "gap " << c.gap);
        PlotFixture f;
        auto& d = f.view.displaySamples;
        d[10] = 50;
        d[15] = 80;
        // After the mark at 15 the search resumes at 26. A gap of 10 puts the second peak at 25,
        // just before that, while a gap of 11 puts it on 26, which still counts.
        d[15 + c.gap] = 70;
        // The marks are rebuilt from topIndex alone; topSet is not needed for this call.
        f.view.topIndex = 10;
        RebuildPeakMarks(f.view, f.record);
        EXPECT_EQ(f.view.peakMarks, c.expected);
    }
}

TEST(PlotMarkers, TopWithoutCursorRebuildsThePeakMarks) {
    PlotFixture f;
    f.view.displaySamples[10] = 50;
    f.view.displaySamples[15] = 80;
    f.view.topIndex = 10;
    f.view.topSet = 1;
    // A stale mark where there is no peak. The rebuild must replace the list, not add 15 to it.
    f.view.peakMarks = {700};
    EXPECT_TRUE(PlaceTop(f.view, f.Ctx()));
    EXPECT_EQ(f.view.topIndex, 10);
    EXPECT_EQ(f.view.peakMarks, std::vector<std::int32_t>{15});
}

TEST(PlotClear, TimeModeRemovesMarksBothModesRestoreTheChannel) {
    for (const bool spectrum : {false, true}) {
        SCOPED_TRACE(spectrum ? "spectrum" : "time");
        PlotFixture f;
        f.view.channelIndex = 1;
        // The negative filter is stored in the record as it is, but Clear gives the view a
        // filterHz of 0.
        f.record.channelFilter[1] = -5; // no filtering: the raw samples come back
        f.record.channelAmplitude[1] = 900;
        f.record.rawSamples[1][3] = 321;
        f.view.filterHz = 3000;
        f.view.amplitudeFullScale = 1700;
        f.view.zoom = 3.0f;
        f.view.cursorIndex = 5;
        f.view.cursorSet = 1;
        f.view.topIndex = 50;
        f.view.exposedIndex = 100;
        f.view.bottomIndex = 300;
        f.view.topSet = f.view.exposedSet = f.view.bottomSet = 1;
        f.view.totalLength = f.view.cursorLength = f.view.cursorAmplitude = 1.5f;
        f.view.topTime = f.view.bottomTime = f.view.cursorTime = 7;
        if (spectrum) {
            f.ShowSpectrum();
        }
        // Clear restores samples, filter, amplitude and zoom from the record in both modes.
        // Markers, cursor and readouts go in time mode only, so clearing a spectrum does not cost
        // the user an analysis.
        Clear(f.view, f.Ctx(1, spectrum ? 1 : 0));

        EXPECT_EQ(f.view.displaySamples[3], 321);
        EXPECT_EQ(f.view.filterHz, 0);
        EXPECT_EQ(f.view.amplitudeFullScale, 900);
        EXPECT_EQ(f.view.zoom, 1.0f);
        // Serves as the expected flag and as a factor: the three marker flags add up to 3 when
        // kept and to 0 when removed.
        const int kept = spectrum ? 1 : 0;
        EXPECT_EQ(f.view.cursorSet, kept);
        EXPECT_EQ(f.view.topSet + f.view.exposedSet + f.view.bottomSet, 3 * kept);
        EXPECT_EQ(f.view.bottomIndex, spectrum ? 300 : 0);
        EXPECT_EQ(f.view.totalLength, spectrum ? 1.5f : 0.0f);
        EXPECT_EQ(f.view.cursorTime, spectrum ? 7 : 0);
    }
}

TEST(PlotZoom, CompressExpandAndClear) {
    DisplayState display;
    MyViewState v0, v1, v2;
    const ViewSet views{&v0, &v1, &v2};

    // Step 0 stands for zoom 0.5 and steps 1 to 4 for zooms 1 to 4. The step is held once in the
    // display state, while each view holds its own zoom, so the two can drift apart.
    display.zoomStep = 0;
    v0.zoom = v1.zoom = v2.zoom = 0.5f;
    EXPECT_FALSE(CompressTime(display, views));
    EXPECT_EQ(display.zoomStep, 0);
    EXPECT_EQ(v2.zoom, 0.5f);

    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(ExpandTime(display, views));
    }
    EXPECT_EQ(display.zoomStep, 3);
    EXPECT_EQ(v1.zoom, 3.0f);

    // Clear in one view resets its own zoom only; expand then aligns all three again.
    PlotFixture f;
    Clear(v1, f.Ctx());
    EXPECT_EQ(v1.zoom, 1.0f);
    EXPECT_EQ(v0.zoom, 3.0f);
    EXPECT_EQ(v2.zoom, 3.0f);
    EXPECT_EQ(display.zoomStep, 3);
    // The new zoom comes from the shared step, not from each view's old zoom: view 1 goes from 1
    // straight to 4 together with the others.
    EXPECT_TRUE(ExpandTime(display, views));
    EXPECT_EQ(display.zoomStep, 4);
    for (const MyViewState* v : views) {
        EXPECT_EQ(v->zoom, 4.0f);
    }
    EXPECT_FALSE(ExpandTime(display, views));
    EXPECT_EQ(display.zoomStep, 4);
    EXPECT_TRUE(CompressTime(display, views));
    EXPECT_EQ(v0.zoom, 3.0f);
}

TEST(PlotDialogs, ValuesHandedOver) {
    PlotFixture f(1024, 10);
    f.view.channelIndex = 2;
    f.record.rawSamples[2][0] = 0;
    f.record.rawSamples[2][1] = 101;
    f.record.rawSamples[2][2] = 101;
    SetFilter(f.view, f.record, 8000);
    EXPECT_EQ(f.view.filterHz, 8000);
    // Each result lies halfway between the result before it and the new raw sample, with the
    // fraction dropped: 0 and 101 give 50, then 50 and 101 give 75.
    EXPECT_EQ(f.view.displaySamples[1], 50);
    EXPECT_EQ(f.view.displaySamples[2], 75);

    SetAmplitude(f.view, 2500);
    EXPECT_EQ(f.view.amplitudeFullScale, 2500);

    // The speed belongs to the record, not to a view, so it holds for all channels at once.
    SetWaveSpeed(f.record, 3500);
    EXPECT_EQ(f.record.waveSpeed, 3500);
}

// Calibrating on a post of known length makes the view show that length afterwards. A 512-sample
// record has two display indices per sample: the speed comes from the samples between the
// markers, not from the indices.
TEST(PlotCalibration, TheViewShowsTheKnownLengthAfterwards) {
    struct Case {
        std::int32_t samples, interval, top, bottom;
        double metres;
        std::int32_t speed;
    };
    const std::vector<Case> cases{
        {1024, 10, 50, 150, 2.0, 4000}, // 100 samples, 1000 us
        {512, 10, 100, 300, 2.0, 4000}, // the same post at two indices per sample
        {512, 5, 81, 481, 2.0, 4000},   // an odd index stands for the sample before it
        {512, 8, 74, 824, 5.25, 3500},  // 375 samples, 3000 us
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "N " << c.samples << " top " << c.top);
        // Starts at 3000 m/s so that a speed left unchanged would show: the first post would read
        // 1.5 m instead of 2 m.
        PlotFixture f(c.samples, c.interval, 3000);
        // Indices become samples before the subtraction: 81 and 481 are samples 40 and 240, so 200
        // samples of 5 us make 1000 us and 2 * 2 m / 1000 us = 4000 m/s.
        const auto speed = CalibratedWaveSpeed(f.record, c.top, c.bottom, c.metres);
        ASSERT_EQ(speed, c.speed);
        SetWaveSpeed(f.record, *speed);
        f.view.topIndex = c.top;
        f.view.exposedIndex = c.top;
        f.view.bottomIndex = c.bottom;
        f.view.topSet = f.view.bottomSet = 1;
        RefreshReadouts(f.view, f.record);
        EXPECT_FLOAT_EQ(f.view.totalLength, static_cast<float>(c.metres));
    }
}

// Loading takes the channel's samples, settings, markers and results from the record, and also
// writes the filtered samples back into it. Cursor and zoom are the view's own and survive the
// load.
TEST(PlotLoad, ViewTakesTheChannelFromTheRecord) {
    PlotFixture f(512, 10);
    auto& r = f.record;
    r.channelFilter = {10000, 0, 10000};
    r.channelAmplitude = {1700, 1200, 1700};
    r.rawSamples[1][0] = 5;
    r.rawSamples[1][511] = -9;
    // Lies past this record's 512 samples, so it must not reach the display: index 700 has to read
    // 0 below.
    r.filteredSamples[1][700] = 999; // left over from a longer file
    // The record holds positions without flags. A position other than 0 sets the view's flag, so
    // channel 1 gets a top and a bottom here but no exposed marker.
    r.topIndex = {0, 40, 0};
    r.exposedIndex = {0, 0, 0};
    r.bottomIndex = {0, 400, 0};
    r.totalLength = {0.0f, 3.6f, 0.0f};
    r.topTime = {0, 200, 0};
    r.analysedFlag = 1;
    r.selectedChannel = 1;

    MyViewState v;
    v.channelIndex = 1;
    v.cursorIndex = 7;
    v.zoom = 2.0f;
    v.peakMarks = {90};
    LoadViewFromRecord(v, r, f.display);

    EXPECT_EQ(r.filteredSamples[1][511], -9);
    EXPECT_EQ(v.displaySamples[0], 5);
    EXPECT_EQ(v.displaySamples[511], -9);
    EXPECT_EQ(v.displaySamples[700], 0);
    EXPECT_EQ(v.filterHz, 0);
    EXPECT_EQ(v.amplitudeFullScale, 1200);
    EXPECT_EQ(v.topSet, 1);
    EXPECT_EQ(v.exposedSet, 0);
    EXPECT_EQ(v.bottomSet, 1);
    EXPECT_EQ(v.totalLength, 3.6f);
    EXPECT_EQ(v.topTime, 200);
    // The thick pen needs both an analysed flag of 1 and this view's channel as the selected one.
    EXPECT_EQ(v.penWidth, 2);
    // The spectrum's line spacing is one over the record's duration: 512 samples of 10 us last
    // 5120 us, which gives about 195.3 Hz.
    EXPECT_FLOAT_EQ(f.display.spectrumResolutionHz, 1000000.0f / 512 / 10);
    EXPECT_EQ(v.cursorIndex, 7);
    EXPECT_EQ(v.zoom, 2.0f);
    EXPECT_TRUE(v.peakMarks.empty()) << "rebuilt from the record's top: no peaks in silence";

    // Each pair breaks one condition: another channel selected, a flag other than 1, and no
    // channel selected.
    for (const auto& [analysed, selected] : {std::pair{1, 0}, {2, 1}, {1, -1}}) {
        r.analysedFlag = analysed;
        r.selectedChannel = selected;
        LoadViewFromRecord(v, r, f.display);
        EXPECT_EQ(v.penWidth, 1) << analysed << " " << selected;
    }
}

} // namespace
} // namespace tarvell::plot

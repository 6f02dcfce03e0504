#include "AppFixture.h"

#include "browserqt/MyTreeCtrl.h"

#include <QMenu>
#include <QScreen>

#include <cmath>
#include <numbers>

namespace tarvell::app::test {
namespace {

using tarvell::test::PtBuilder;

constexpr QRgb kSelectedBackground = qRgb(204, 255, 255);
constexpr QRgb kWhite = qRgb(255, 255, 255);

// A decaying oscillation on every channel, unfiltered, at the given interval.
PtBuilder Ringing(std::int32_t intervalUs, int period) {
    PtBuilder b;
    b.sampleInterval = intervalUs;
    b.deviceWaveSpeed = 4000;
    b.channelFilter = {0, 0, 0};
    for (auto& channel : b.samples) {
        channel.resize(1024);
        for (int i = 0; i < 1024; ++i) {
            const double phase = 2.0 * std::numbers::pi * i / period;
            channel[static_cast<std::size_t>(i)] =
                static_cast<std::int16_t>(1500.0 * std::sin(phase) * std::exp(-i / 400.0));
        }
    }
    return b;
}

class AnalysisPaneTest : public FrameTest {
protected:
    const plot::MyViewState& State(int c) { return View(c).State(); }

    // What the window shows of view c's client area.
    QImage Shown(int c) {
        const QRect client =
            View(c).ClientRect().translated(View(c).mapTo(frame.get(), QPoint(0, 0)));
        return frame->screen()
            ->grabWindow(frame->winId(), client.x(), client.y(), client.width(), client.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

// The tree holds the focus when view 1 is clicked, so view 0 gets no focus-out repaint: it must
// turn white and lose its cursor line all the same.
TEST_F(AnalysisPaneTest, ThePreviouslySelectedViewTurnsWhiteWhateverHasTheFocus) {
    Write(QStringLiteral("b.pt"), Ringing(5, 56));
    Open(Write(QStringLiteral("a.pt"), Ringing(5, 48)));
    ClickView(0, 100);
    ASSERT_EQ(State(0).cursorIndex, 100);
    ASSERT_EQ(Shown(0).pixel(3, 3), kSelectedBackground);

    ClickLabel(QStringLiteral("b.pt"));
    ASSERT_TRUE(Draw().FilePath().endsWith(QStringLiteral("b.pt")));
    ASSERT_TRUE(Tree().Tree()->hasFocus());
    ASSERT_EQ(Draw().SelectedView(), 0);
    ASSERT_EQ(Shown(0).pixel(100, 3), qRgb(51, 0, 0)) << "the cursor over the cyan background";

    ClickView(1, 200);
    EXPECT_EQ(Draw().SelectedView(), 1);
    const QImage shown = Shown(0);
    EXPECT_EQ(shown.pixel(3, 3), kWhite);
    EXPECT_EQ(shown.pixel(100, 3), kWhite) << "no cursor line";
    EXPECT_EQ(shown, View(0).RenderFull());
    EXPECT_EQ(Shown(1).pixel(3, 3), kSelectedBackground);
}

// Cursor readouts and peak marks come from the open file only. The cursor position and the zoom
// stay; the marks follow the new file's own top marker, and L shows only with a cursor.
TEST_F(AnalysisPaneTest, ReadoutsAndPeakMarksAreWorkedOutFromTheFileJustOpened) {
    PtBuilder p7 = Ringing(8, 40);
    PtBuilder analysed = Ringing(8, 40);
    analysed.topIndex = {0, 30, 0};
    analysed.bottomIndex = {0, 400, 0};
    analysed.analysedFlag = 1;
    analysed.waveSpeed = 4000;
    struct Case {
        const char* name;
        PtBuilder next;
        bool cursorAgain; // the cursor is placed again after the top marker
        std::int32_t time;
        float length;
    };
    const Case cases[] = {
        // 185 × 8 µs; 185 samples × 0.5 × 8 µs × 4000 m/s
        {"no top marker, cursor placed", p7, true, 1480, 2.96f},
        // the top marker took the cursor away: T, V and L of nothing
        {"no top marker, no cursor", p7, false, 0, 0.0f},
        // L from the file's own top marker at 30: 155 samples
        {"top marker in the file", analysed, true, 1480, 2.48f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(Write(QStringLiteral("P5.pt"), Ringing(5, 48)));
        ClickView(1, 10);
        ClickView(1, 60);
        Menu(1, view::ID_MENU_TOP);
        ASSERT_EQ(State(1).topIndex, 60);
        ASSERT_FALSE(State(1).peakMarks.empty());
        ClickView(1, 185);
        ASSERT_EQ(State(1).cursorTime, 925); // 185 × 5 µs
        if (!c.cursorAgain) {
            Menu(1, view::ID_MENU_TOP);
            ASSERT_EQ(State(1).cursorSet, 0);
            ASSERT_EQ(State(1).cursorTime, 925);
        }
        Trigger(ID_MENU_EXPAND);

        Open(Write(QStringLiteral("P7.pt"), c.next));
        ASSERT_EQ(Draw().CurData().sampleInterval, 8);
        const plot::MyViewState& v = State(1);
        EXPECT_EQ(v.zoom, 2.0f);
        EXPECT_EQ(v.cursorSet, c.cursorAgain ? 1 : 0);
        EXPECT_EQ(v.cursorIndex, c.cursorAgain ? 185 : -1);
        EXPECT_EQ(v.cursorTime, c.time);
        EXPECT_EQ(v.cursorAmplitude,
                  c.cursorAgain ? static_cast<float>(Draw().CurData().filteredSamples[1][185])
                                : 0.0f);
        EXPECT_EQ(v.cursorLength, c.length);
        // Peaks of the new trace after its own top marker (30), or none without one.
        const auto& trace = Draw().CurData().filteredSamples[1];
        if (v.topSet != 0) {
            EXPECT_EQ(v.topIndex, 30);
            ASSERT_FALSE(v.peakMarks.empty());
            EXPECT_GT(v.peakMarks.front(), 30);
            EXPECT_LE(v.peakMarks.front(), 30 + 40); // within one period of the new trace
            for (const std::int32_t p : v.peakMarks)
                EXPECT_EQ(trace[static_cast<std::size_t>(p)] > 0, trace[30] > 0) << p;
        } else {
            EXPECT_TRUE(v.peakMarks.empty());
        }
        Trigger(ID_MENU_COMPRESS);
    }
}

} // namespace
} // namespace tarvell::app::test

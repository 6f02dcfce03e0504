#include "../support/DecimalCommaLocale.h"
#include "../support/OddLengths.h"
#include "gfx/RecordingSurface.h"
#include "plot/ViewLogic.h"
#include "plot/ViewPainter.h"
#include "test_plot_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace tarvell::plot {
namespace {

using gfx::Pen;
using gfx::PenStyle;
using gfx::Point;
using gfx::RasterMode;
using gfx::RecordingSurface;
using gfx::Segment;
using testing::PlotFixture;

constexpr gfx::Color kRed{255, 0, 0};
constexpr gfx::Color kBlue{0, 0, 255};
constexpr gfx::Color kGrey{128, 124, 124};
const Pen kDotted{PenStyle::Dot, 1, gfx::kBlack};
const Pen kThinBlack{PenStyle::Solid, 1, gfx::kBlack};

bool Has(const std::vector<Segment>& lines, Point from, Point to) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const Segment& s) { return s.from == from && s.to == to; });
}

// A fresh plot as the widget paints it: the spectrum prepared and published, then PaintBase.
void PaintPreparedBase(gfx::Surface& s, PlotFixture& f, const ViewContext& ctx) {
    if (ShowsSpectrumPlot(ctx)) {
        PrepareSpectrum(f.view, ctx, s.GetSize());
        PublishSpectrum(f.view, ctx.display);
    }
    PaintBase(s, f.view, ctx);
}

std::vector<std::string> TextsOf(const RecordingSurface& s) {
    std::vector<std::string> out;
    for (const gfx::PlacedText& t : s.Texts()) {
        out.push_back(t.text);
    }
    return out;
}

TEST(PlotTime, LegendAndCentreLine) {
    PlotFixture f;
    for (const auto& [screen, tenths] : {std::pair{1050, 105}, {1080, 140}}) {
        RecordingSurface s({600, 301}, 96, screen);
        PaintPreparedBase(s, f, f.Ctx());
        const int x0 = 400;
        struct Entry {
            const char* text;
            gfx::Color color;
            int dx;
        };
        for (const Entry& e : {Entry{"桩顶", kBlue, 0}, {"外露", kGrey, 40}, {"桩底", kRed, 80}}) {
            const auto t = s.FindText(e.text);
            ASSERT_TRUE(t) << e.text;
            EXPECT_EQ(t->topLeft, (Point{x0 + e.dx, 10}));
            EXPECT_EQ(t->color, e.color);
            EXPECT_EQ(t->font, (gfx::Font{tenths, "宋体"}));
            EXPECT_TRUE(t->transparent);
            EXPECT_TRUE(Has(s.LinesWith({PenStyle::Solid, 1, e.color}), {x0 + e.dx, 30},
                            {x0 + e.dx + 30, 30}));
        }
        EXPECT_EQ(s.LinesWith(kDotted), (std::vector<Segment>{{{0, 150}, {600, 150}, kDotted}}));
    }
}

TEST(PlotTime, BackgroundFollowsSelection) {
    PlotFixture f;
    f.view.channelIndex = 1;
    for (const auto& [selected, color] :
         {std::pair{1, gfx::Color{204, 255, 255}}, {0, gfx::kWhite}}) {
        RecordingSurface s({300, 200});
        PaintPreparedBase(s, f, f.Ctx(selected));
        const auto fills = s.CallsOf(gfx::DrawCall::Kind::FillSolidRect);
        ASSERT_FALSE(fills.empty());
        EXPECT_EQ(fills.front().rect, (gfx::Rect{0, 0, 300, 200}));
        EXPECT_EQ(fills.front().color, color);
    }
}

// The trace as drawn: sample i ends segment i - 1 (use a pen width of 2, as the legend has a red
// line of width 1).
std::vector<Segment> Trace(PlotFixture& f, gfx::Size size) {
    RecordingSurface s(size);
    PaintPreparedBase(s, f, f.Ctx());
    return s.LinesWith({PenStyle::Solid, f.view.penWidth, kRed});
}

TEST(PlotTime, WaveformPoints) {
    struct Case {
        std::int32_t samples;
        float zoom;
        int lastX;
        int x9; // where sample 9 is drawn
    };
    const std::vector<Case> cases{
        {1024, 1.0f, 1022, 8}, {1024, 2.0f, 2044, 16}, {1024, 0.5f, 511, 4},
        {512, 1.0f, 1020, 16}, {512, 0.5f, 510, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "N " << c.samples << " zoom " << c.zoom);
        PlotFixture f(c.samples, 10);
        f.view.amplitudeFullScale = 150; // one pixel per unit on a 300 pixel view
        f.view.penWidth = 2;
        f.view.zoom = c.zoom;
        f.view.displaySamples[0] = 1000; // never drawn
        f.view.displaySamples[8] = 100;  // 80 us: a fifth of its height
        f.view.displaySamples[9] = 150;  // 90 us: full height, the top edge
        f.view.displaySamples[10] = -100;
        const std::vector<Segment> trace = Trace(f, {600, 300});
        ASSERT_EQ(trace.size(), static_cast<std::size_t>(c.samples - 1));
        EXPECT_EQ(trace[0].from, (Point{0, 150}));
        EXPECT_EQ(trace[0].to, (Point{0, 150}));
        EXPECT_EQ(trace[7].to.y, 130);
        EXPECT_EQ(trace[8].to, (Point{c.x9, 0}));
        EXPECT_EQ(trace[9].to.y, 250);
        EXPECT_EQ(trace.back().to.x, c.lastX);
    }
}

TEST(PlotTime, ZeroFullScaleDrawsAtTheDefaultScale) {
    PlotFixture f(1024, 10);
    f.view.penWidth = 2; // apart from the legend's red line
    f.view.displaySamples[20] = 850;
    f.view.amplitudeFullScale = 0;
    const std::vector<Segment> guarded = Trace(f, {600, 300});
    f.view.amplitudeFullScale = kDefaultAmplitude;
    EXPECT_EQ(guarded, Trace(f, {600, 300}));
    EXPECT_EQ(guarded[19].to, (Point{19, 75}));
}

TEST(PlotTime, FillStrokesOnlyStrictlyOffTheCentreLine) {
    for (const bool upper : {true, false}) {
        SCOPED_TRACE(upper ? "upper" : "lower");
        PlotFixture f(1024, 100);
        f.view.amplitudeFullScale = 150;
        f.view.penWidth = 2;
        f.display.fillUpper = upper ? 1 : 0;
        f.display.fillLower = upper ? 0 : 1;
        const std::vector<std::int16_t> samples{0, 50, 0, -50, 70, -70, 0};
        std::copy(samples.begin(), samples.end(), f.view.displaySamples.begin());

        // A fill stroke retraces the segment just drawn, from the centre line up or down.
        std::vector<int> strokes;
        const std::vector<Segment> trace = Trace(f, {600, 300});
        for (std::size_t k = 1; k < trace.size(); ++k) {
            const Segment& s = trace[k];
            if (s.from == Point{trace[k - 1].to.x, 150} && s.to == trace[k - 1].to) {
                EXPECT_NE(s.to.y, 150);
                EXPECT_EQ(s.to.y < 150, upper);
                strokes.push_back(s.from.x);
            }
        }
        EXPECT_EQ(strokes, upper ? (std::vector<int>{0, 3}) : (std::vector<int>{2, 4}));
    }
}

TEST(PlotTime, DistanceScale) {
    struct Case {
        std::int32_t samples, top;
        float zoom;
        int ticks;
        std::vector<std::string> labels;
        int x0, x4; // where "0.0" and "4.0" stand
    };
    // 200 samples of 10 us at 4000 m/s are 4 m.
    const std::vector<Case> cases{
        {1024, 50, 1.0f, 25, {"0.0", "4.0", "8.0", "12.0", "16.0", "m"}, 50, 250},
        {1024, 50, 2.0f, 14, {"0.0", "4.0", "8.0", "m"}, 100, 500}, // stops at the right edge
        // As many samples as display indices: 400 indices to 4 m.
        {512, 100, 1.0f, 12, {"0.0", "4.0", "8.0", "m"}, 100, 500},
        {1024, 0, 1.0f, 0, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "N " << c.samples << " zoom " << c.zoom);
        PlotFixture f(c.samples, 10, 4000);
        f.view.topIndex = c.top;
        f.view.zoom = c.zoom;
        RecordingSurface s({1200, 300});
        PaintPreparedBase(s, f, f.Ctx());

        const auto lines = s.LinesWith(kThinBlack);
        const auto ticks = std::count_if(lines.begin(), lines.end(), [](const Segment& l) {
            return l.from.y == 270 && l.to.y == 280;
        });
        EXPECT_EQ(ticks, c.ticks);
        std::vector<std::string> labels;
        for (const gfx::PlacedText& t : s.Texts()) {
            if (t.topLeft.y == 275) {
                labels.push_back(t.text);
            }
        }
        EXPECT_EQ(labels, c.labels);
        if (c.top == 0) {
            EXPECT_FALSE(Has(lines, {0, 270}, {1200, 270}));
            continue;
        }
        EXPECT_TRUE(Has(lines, {0, 270}, {1200, 270}));
        EXPECT_EQ(s.FindText("0.0")->topLeft, (Point{c.x0, 275}));
        EXPECT_EQ(s.FindText("m")->topLeft, (Point{1160, 275}));
        EXPECT_EQ(s.FindText("4.0")->topLeft.x, c.x4);
        EXPECT_TRUE(Has(lines, {c.x4, 280}, {c.x4, 285}));
    }
}

TEST(PlotReadout, TimeFormTexts) {
    PlotFixture f;
    f.view.topTime = 500;
    f.view.bottomTime = 3000;
    f.view.cursorAmplitude = -12.5f;
    f.view.cursorTime = 1230;
    f.view.cursorLength = -0.25f;
    f.view.totalLength = 5.0f;
    f.view.exposedLength = 1.0f;
    f.view.embeddedDepth = 4.0f;
    RecordingSurface s({1200, 300}, 96, 1080);
    PaintReadout(s, f.view, f.Ctx());
    const auto calls = s.CallsOf(gfx::DrawCall::Kind::DrawText);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, "TO:500 \r\nTb:3000 \r\nV :-12.50  \r\nT :1230 \r\nL :-0.250 \r\n"
                             "总长:5.000 \r\n外露:1.000 \r\n埋深:4.000");
    EXPECT_EQ(calls[0].rect, (gfx::Rect{1000, 10, 1200, 300}));
    EXPECT_EQ(calls[1].text, "us \r\nus \r\nmv  \r\nus \r\nm \r\nm \r\nm \r\nm");
    EXPECT_EQ(calls[1].rect, (gfx::Rect{1134, 10, 1200, 300}));
    EXPECT_EQ(calls[0].font, (gfx::Font{150, "宋体"}));
    EXPECT_EQ(calls[0].textColor, gfx::kBlack);
    EXPECT_TRUE(calls[0].transparent);
}

// A bottom at or above the ground line: the depth line alone in red, where it always stands;
// the other lines and the units as before.
TEST(PlotReadout, DepthOfABottomAboveTheGroundLineIsRed) {
    PlotFixture f(1024, 10, 4000);
    f.record.exposedLengthHint = 1.0f; // the ground line 50 indices below the top
    f.view.topIndex = 50;
    f.view.bottomIndex = 90;
    f.view.topSet = f.view.bottomSet = 1;
    RefreshReadouts(f.view, f.record);
    RecordingSurface s({1200, 300}, 96, 1080);
    PaintReadout(s, f.view, f.Ctx());
    const auto calls = s.CallsOf(gfx::DrawCall::Kind::DrawText);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].text, "TO:500 \r\nTb:900 \r\nV :0.00  \r\nT :0 \r\nL :0.000 \r\n"
                             "总长:0.800 \r\n外露:-1.000 \r\n");
    EXPECT_EQ(calls[0].textColor, gfx::kBlack);
    EXPECT_EQ(calls[1].text, "\r\n\r\n\r\n\r\n\r\n\r\n\r\n埋深:1.800");
    EXPECT_EQ(calls[1].rect, calls[0].rect);
    EXPECT_EQ(calls[1].textColor, kRed);
    EXPECT_EQ(calls[2].textColor, gfx::kBlack) << "the units";

    // Below the ground line the block is one black text, as ever.
    f.view.bottomIndex = 300;
    RefreshReadouts(f.view, f.record);
    RecordingSurface below({1200, 300}, 96, 1080);
    PaintReadout(below, f.view, f.Ctx());
    const auto plain = below.CallsOf(gfx::DrawCall::Kind::DrawText);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_TRUE(plain[0].text.ends_with("埋深:6.000")) << plain[0].text;
    EXPECT_EQ(plain[0].textColor, gfx::kBlack);
}

// The stored lengths of a file as the readout shows them: a dash for one that was not
// measured, no minus sign before a zero; the amplitude's zero has none either.
TEST(PlotReadout, LengthsNotMeasuredShowADashAndZerosNoSign) {
    for (const test::OddLength& c : test::OddLengths()) {
        SCOPED_TRACE(c.name);
        PlotFixture f;
        f.record.totalLength[0] = f.record.exposedLength[0] = f.record.embeddedDepth[0] = c.stored;
        LoadViewFromRecord(f.view, f.record, f.display);
        f.view.cursorAmplitude = -0.004f;
        RecordingSurface s({1200, 300}, 96, 1080);
        PaintReadout(s, f.view, f.Ctx());
        const auto calls = s.CallsOf(gfx::DrawCall::Kind::DrawText);
        ASSERT_FALSE(calls.empty());
        const std::string shown = c.text.value_or("—");
        EXPECT_EQ(calls[0].text, "TO:0 \r\nTb:0 \r\nV :0.00  \r\nT :0 \r\nL :0.000 \r\n总长:" +
                                     shown + " \r\n外露:" + shown + " \r\n埋深:" + shown);
    }
}

// The views' client sizes of the main window filling 1280x720, 1366x768 and 1600x900 screens
// (ribbon 128 and status bar 23 pixels high; three views in what is left, each with a border).
// The eight lines of 19 pixels need 152 below y = 10; at 170 pixels the scale lies at 153.
TEST(PlotReadout, EightLinesStayAboveTheDistanceScale) {
    struct Case {
        int screen;
        gfx::Size client;
        int scaleY;
        int tenths;
        bool fits;
    };
    const Case cases[] = {
        {720, {1054, 170}, 153, 131, true}, // 17-pixel lines: 136 of 143 pixels
        {768, {1140, 186}, 168, 140, true},
        {900, {1374, 230}, 207, 140, true},
        {1200, {1374, 180}, 162, 146, true}, // 150 on tall screens; 19-pixel lines here
        {720, {1054, 100}, 90, kReadoutFloorTenths, false}, // never below the floor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.client.width << "x" << c.client.height);
        PlotFixture f;
        f.view.topIndex = 40;
        f.view.topSet = 1;
        RecordingSurface s(c.client, 96, c.screen);
        PaintView(s, f.view, f.Ctx());
        EXPECT_TRUE(Has(s.LinesWith(kThinBlack), {0, c.scaleY}, {c.client.width, c.scaleY}));

        int readoutLines = 0;
        for (const gfx::PlacedText& t : s.Texts()) {
            if (!t.clip) {
                continue; // legend and scale labels
            }
            ++readoutLines;
            EXPECT_EQ(t.font.pointTenths, c.tenths) << t.text;
            EXPECT_EQ(t.font.face, "宋体");
            const int bottom = t.topLeft.y + gfx::FontPixelHeight(t.font.pointTenths, 96);
            EXPECT_GE(t.topLeft.y, 0);
            EXPECT_LT(t.topLeft.x, c.client.width);
            if (c.fits) {
                EXPECT_LE(bottom, c.scaleY) << t.text;
            }
        }
        EXPECT_EQ(readoutLines, 16); // values and units
    }
}

TEST(PlotReadout, FitKeepsTheSizeThatFitsAndShrinksJustEnough) {
    const auto pixels = [](int tenths) { return gfx::FontPixelHeight(tenths, 96); };
    EXPECT_EQ(FitReadoutTenths(140, 300, 8, pixels), 140);
    EXPECT_EQ(FitReadoutTenths(140, 170, 8, pixels), 131);
    // Lines spaced wider than the characters, as real fonts are: 22 pixels at 19, 19 at 17.
    const auto spaced = [](int tenths) { return gfx::FontPixelHeight(tenths, 96) * 22 / 19; };
    EXPECT_EQ(FitReadoutTenths(140, 186, 8, spaced), 131); // 158 pixels for 8 lines
    EXPECT_EQ(FitReadoutTenths(140, 40, 8, pixels), kReadoutFloorTenths);
}

TEST(PlotOverlay, MarkersPeakMarksAndCursor) {
    PlotFixture f;
    f.view.zoom = 2.0f;
    f.view.amplitudeFullScale = 150;
    f.view.topIndex = 50;
    f.view.exposedIndex = 100;
    f.view.bottomIndex = 300;
    f.view.topSet = f.view.exposedSet = f.view.bottomSet = 1;
    f.view.peakMarks = {120};
    f.view.displaySamples[120] = 75;
    f.view.cursorIndex = 20;
    f.view.mouseIndex = 20;
    RecordingSurface s({600, 300});
    PaintOverlays(s, f.view, f.Ctx());

    const auto marker = [](gfx::Color c) { return Pen{PenStyle::Solid, 2, c}; };
    const std::vector<Segment> expected{
        {{100, 0}, {100, 300}, marker(kBlue), RasterMode::NotXor},
        {{240, 75}, {240, 300}, {PenStyle::Dot, 1, {0, 100, 255}}, RasterMode::NotXor},
        {{600, 0}, {600, 300}, marker(kRed), RasterMode::NotXor},
        {{200, 0}, {200, 300}, marker(kGrey), RasterMode::NotXor},
        {{40, 0}, {40, 300}, kThinBlack, RasterMode::NotXor},
    };
    EXPECT_EQ(s.Lines(), expected);
    EXPECT_EQ(s.Calls().back().mode, RasterMode::Copy);
}

// A peak mark starts on the trace: the sample under the mark, weighted by that sample's time,
// also when each sample spans two display indices.
TEST(PlotOverlay, PeakMarksStartOnTheTrace) {
    struct Case {
        std::int32_t samples, mark, sample;
        std::int16_t value;
        int y;
    };
    const std::vector<Case> cases{
        {1024, 120, 120, 75, 75},
        {512, 30, 15, 75, 75},
        {1024, 8, 8, 100, 130}, // 80 us: a fifth of its height
        {512, 16, 8, 100, 130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "N " << c.samples << " mark " << c.mark);
        PlotFixture f(c.samples, 10);
        f.view.amplitudeFullScale = 150;
        f.view.topIndex = 2;
        f.view.topSet = 1;
        f.view.peakMarks = {c.mark};
        f.view.displaySamples[static_cast<std::size_t>(c.sample)] = c.value;
        RecordingSurface s({600, 300});
        PaintOverlays(s, f.view, f.Ctx());
        const auto marks = s.LinesWith({PenStyle::Dot, 1, {0, 100, 255}}, RasterMode::NotXor);
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0].from, (Point{c.mark, c.y}));
        EXPECT_EQ(marks[0].to, (Point{c.mark, 300}));
    }
}

TEST(PlotOverlay, CursorEdgeLineAndVisibility) {
    struct Case {
        std::int32_t selected, displayMode, cursorIndex, mouseIndex;
        std::vector<int> xs; // black not-XOR lines in order
    };
    const std::vector<Case> cases{
        {0, ID_MENU_DRAW, 20, 20, {20}},
        {0, ID_MENU_DRAW, 599, 600, {599, 599}}, // the edge line and the cursor cancel
        {0, ID_MENU_DRAW, 5, 0, {1, 5}},
        {0, ID_MENU_LIST, 20, 20, {20}},
        {1, ID_MENU_DRAW, 20, 20, {}},
        {0, ID_MENU_DRAW, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "cursor " << c.cursorIndex);
        PlotFixture f;
        f.display.displayMode = c.displayMode;
        f.view.topSet = 1;
        f.view.topIndex = 50;
        f.view.cursorIndex = c.cursorIndex;
        f.view.mouseIndex = c.mouseIndex;
        RecordingSurface s({600, 300});
        PaintOverlays(s, f.view, f.Ctx(c.selected));
        std::vector<int> xs;
        for (const Segment& l : s.LinesWith(kThinBlack, RasterMode::NotXor)) {
            EXPECT_EQ(l.from.y, 0);
            EXPECT_EQ(l.to.y, 300);
            xs.push_back(l.from.x);
        }
        EXPECT_EQ(xs, c.xs);
        // Markers belong to the time domain only.
        EXPECT_EQ(s.LinesWith({PenStyle::Solid, 2, kBlue}).size(),
                  c.displayMode == ID_MENU_DRAW ? 1u : 0u);
    }
}

TEST(PlotUnloaded, BackgroundLegendCentreLineAndZeroReadout) {
    for (const std::int32_t spectrum : {0, 1}) {
        SCOPED_TRACE(spectrum);
        PlotFixture f;
        f.display.m_bFileLoaded = 0;
        f.display.displayMode = spectrum != 0 ? ID_MENU_LIST : ID_MENU_DRAW;
        RecordingSurface s({600, 300});
        PaintView(s, f.view, f.Ctx(-1, spectrum));
        const std::vector<std::string> expected =
            spectrum != 0
                ? std::vector<std::string>{"FMAX:0.00 KHz", "Cur:0.00 KHz"}
                : std::vector<std::string>{"桩顶",        "外露",        "桩底",       "TO:0 ",
                                           "Tb:0 ",       "V :0.00  ",   "T :0 ",      "L :0.000 ",
                                           "总长:0.000 ", "外露:0.000 ", "埋深:0.000", "us ",
                                           "us ",         "mv  ",        "us ",        "m ",
                                           "m ",          "m ",          "m"};
        EXPECT_EQ(TextsOf(s), expected);
        EXPECT_EQ(s.CallsOf(gfx::DrawCall::Kind::FillSolidRect).front().color, gfx::kWhite);
        EXPECT_EQ(s.LinesWith(kDotted).size(), 1u);
        // Only the legend's sample line is red: no trace.
        EXPECT_EQ(s.LinesWith({PenStyle::Solid, 1, kRed}).size(), spectrum != 0 ? 0u : 1u);
    }
}

// A record whose channel 0 is a pure tone on spectrum bin 41 (4003.9 Hz at 10 us).
void ToneOnBin41(PlotFixture& f) {
    for (int k = 0; k < 1024; ++k) {
        const double phase = 2.0 * std::numbers::pi * 41.0 * k / 1024.0;
        f.record.rawSamples[0][static_cast<std::size_t>(k)] =
            static_cast<std::int16_t>(std::lround(1000.0 * std::sin(phase)));
    }
    f.view.filterHz = 0;
    f.ShowSpectrum();
}

TEST(PlotSpectrum, WorkedExamplesOnAWideView) {
    PlotFixture f(1024, 10);
    ToneOnBin41(f);
    ButtonUp(f.view, f.Ctx(0, 1), 300);
    RecordingSurface s({1200, 300}, 96, 1080);
    PaintPreparedBase(s, f, f.Ctx(0, 1));
    PaintReadout(s, f.view, f.Ctx(0, 1));

    EXPECT_EQ(f.view.spectrumXScale, 1.171875f);
    EXPECT_EQ(f.display.spectrumResolutionHz, 97.65625f);
    EXPECT_FLOAT_EQ(f.display.spectrumPeakHz, 4003.90625f);
    EXPECT_EQ(s.FindText("50.0")->topLeft, (Point{600, 286}));
    EXPECT_EQ(s.FindText("0.0")->topLeft, (Point{0, 286}));
    EXPECT_EQ(s.FindText("(kHz)")->topLeft, (Point{1150, 286}));
    EXPECT_EQ(s.FindText("A")->topLeft, (Point{10, 10}));
    const auto fmax = s.FindText("FMAX:3.91 KHz"); // the bin below the peak
    ASSERT_TRUE(fmax);
    EXPECT_EQ(fmax->clip, (gfx::Rect{1050, 10, 1200, 300}));
    const auto cur = s.FindText("Cur:25.00 KHz");
    ASSERT_TRUE(cur);
    EXPECT_EQ(cur->clip, (gfx::Rect{1050, gfx::FontPixelHeight(150, 96) + 20, 1200, 300}));

    const Pen curvePen{PenStyle::Solid, 1, {128, 128, 255}};
    const auto curve = s.LinesWith(curvePen);
    ASSERT_EQ(curve.size(), 1023u);
    EXPECT_EQ(curve[40].to, (Point{48, 0})); // the peak reaches the top
    EXPECT_EQ(curve.back().to.y, 280);       // the flat upper half lies on the bottom
    const auto axis = s.LinesWith(kThinBlack);
    EXPECT_TRUE(Has(axis, {0, 285}, {1200, 285}));
    EXPECT_TRUE(Has(axis, {600, 280}, {600, 285}));
}

TEST(PlotSpectrum, ZoomStretchesTheCurveAndRelabelsTheAxis) {
    PlotFixture f(1024, 10);
    ToneOnBin41(f);
    f.view.zoom = 2.0f;
    RecordingSurface s({1200, 300});
    PaintPreparedBase(s, f, f.Ctx(0, 1));
    const auto curve = s.LinesWith({PenStyle::Solid, 1, {128, 128, 255}});
    ASSERT_EQ(curve.size(), 1023u);
    EXPECT_EQ(curve[40].to, (Point{96, 0})); // bin 41 at 41 x 1.171875 x 2
    const auto label = s.FindText("25.0");   // bin 256 under tick 5
    ASSERT_TRUE(label);
    EXPECT_EQ(label->topLeft, (Point{600, 286}));
}

TEST(PlotSpectrum, NarrowViewShowsTheExactPeak) {
    PlotFixture f(1024, 10);
    ToneOnBin41(f);
    RecordingSurface s({800, 300});
    PaintPreparedBase(s, f, f.Ctx(0, 1));
    PaintReadout(s, f.view, f.Ctx(0, 1));
    EXPECT_EQ(f.view.spectrumXScale, 1.0f);
    EXPECT_TRUE(s.FindText("FMAX:4.00 KHz"));
    EXPECT_TRUE(s.FindText("39.1")); // bin 400 under tick 5
}

// Painting only reads: the display state's spectrum pair is the last one published, even when
// the plot drawn is another view's.
TEST(PlotSpectrum, PaintingLeavesTheDisplayStateAlone) {
    PlotFixture f(1024, 10);
    ToneOnBin41(f);
    RecordingSurface s({1200, 300});
    PrepareSpectrum(f.view, f.Ctx(0, 1), s.GetSize());
    f.display.spectrumPeakHz = 123.0f;
    f.display.spectrumResolutionHz = 4.5f;
    PaintBase(s, f.view, f.Ctx(0, 1));
    EXPECT_EQ(f.display.spectrumPeakHz, 123.0f);
    EXPECT_EQ(f.display.spectrumResolutionHz, 4.5f);
    PublishSpectrum(f.view, f.display);
    EXPECT_FLOAT_EQ(f.display.spectrumPeakHz, 4003.90625f);
    EXPECT_EQ(f.display.spectrumResolutionHz, 97.65625f);
}

TEST(PlotSpectrum, FlatSpectrumIsAFlatLine) {
    PlotFixture f(1024, 10);
    f.ShowSpectrum();
    RecordingSurface s({1200, 300});
    PaintPreparedBase(s, f, f.Ctx(0, 1));
    const auto curve = s.LinesWith({PenStyle::Solid, 1, {128, 128, 255}});
    ASSERT_EQ(curve.size(), 1023u);
    for (const Segment& l : curve) {
        ASSERT_EQ(l.to.y, 280);
    }
    EXPECT_EQ(f.view.spectrumYScale, 0.0f);
}

TEST(PlotSpectrum, RecordWithoutIntervalShowsZeroFrequencies) {
    PlotFixture f(1024, 0);
    ToneOnBin41(f);
    ButtonUp(f.view, f.Ctx(0, 1), 300);
    RecordingSurface s({1200, 300});
    PaintView(s, f.view, f.Ctx(0, 1));
    EXPECT_TRUE(s.FindText("FMAX:0.00 KHz"));
    EXPECT_TRUE(s.FindText("Cur:0.00 KHz"));
    EXPECT_TRUE(s.FindText("0.0"));
    EXPECT_FALSE(s.FindText("50.0"));
}

// The widget keeps the static base while the cursor moves and repaints only the readout
// rectangle: that is sound only if the base does not depend on the cursor and the readout
// stays inside its rectangle.
TEST(PlotLayers, CursorMoveTouchesOnlyTheReadoutRectangle) {
    for (const std::int32_t spectrum : {0, 1}) {
        SCOPED_TRACE(spectrum);
        PlotFixture f(1024, 10);
        ToneOnBin41(f);
        f.display.displayMode = spectrum != 0 ? ID_MENU_LIST : ID_MENU_DRAW;
        f.view.topIndex = 50;
        f.view.topSet = 1;
        const gfx::Size size{900, 240};
        const auto base = [&] {
            RecordingSurface s(size);
            PaintPreparedBase(s, f, f.Ctx(0, spectrum));
            return std::pair{s.Lines(), TextsOf(s)};
        };
        const auto before = base();
        ButtonUp(f.view, f.Ctx(0, spectrum), 333);
        RefreshReadouts(f.view, f.record);
        EXPECT_EQ(base(), before);

        RecordingSurface s(size);
        PaintReadout(s, f.view, f.Ctx(0, spectrum));
        const gfx::Rect r = ReadoutRect(size, f.Ctx(0, spectrum));
        for (const auto& call : s.CallsOf(gfx::DrawCall::Kind::DrawText)) {
            EXPECT_GE(call.rect.left, r.left);
            EXPECT_GE(call.rect.top, r.top);
            EXPECT_LE(call.rect.right, r.right);
            EXPECT_LE(call.rect.bottom, r.bottom);
        }
        EXPECT_TRUE(s.CallsOf(gfx::DrawCall::Kind::TextOut).empty());
        EXPECT_TRUE(s.Lines().empty());
    }
}

// Exponential amplification: the trace times a gain of 1 at the top marker (sample 0 without
// one) that grows exponentially to the end gain at the last sample; the peak marks stay on the
// trace and the legend says so. Samples of 10 on a view of one pixel per unit: y = 150 - 10 gain.
TEST(PlotAmplify, TraceGainFromTheTopToTheLastSample) {
    struct Case {
        const char* name;
        bool on;
        std::int32_t top; // 0: none
        float endGain;
        std::vector<std::pair<std::int32_t, int>> sampleY;
        const char* note;
    };
    const std::vector<Case> cases{
        {"off", false, 200, 10.0f, {{100, 140}, {200, 140}, {1023, 140}}, nullptr},
        // Half way from the top the gain is the square root of 10, not 5.5.
        {"from the top",
         true,
         200,
         10.0f,
         {{100, 140}, {200, 140}, {611, 118}, {1023, 50}},
         "指数放大×10"},
        {"from sample 0", true, 0, 10.0f, {{100, 137}, {1023, 50}}, "指数放大×10"},
        {"end gain 2.5", true, 200, 2.5f, {{200, 140}, {1023, 125}}, "指数放大×2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlotFixture f(1024, 10);
        f.view.amplitudeFullScale = 150;
        f.view.penWidth = 2;
        std::fill(f.view.displaySamples.begin() + 1, f.view.displaySamples.begin() + 1024, 10);
        f.view.topIndex = c.top;
        f.view.topSet = c.top > 0 ? 1 : 0;
        f.view.peakMarks = {1023};
        f.display.expAmplify = c.on;
        f.display.expEndGain = c.endGain;

        RecordingSurface s({600, 300});
        PaintPreparedBase(s, f, f.Ctx());
        const auto trace = s.LinesWith({PenStyle::Solid, 2, kRed});
        for (const auto& [sample, y] : c.sampleY) {
            EXPECT_EQ(trace[static_cast<std::size_t>(sample - 1)].to.y, y) << sample;
        }
        const auto texts = s.Texts();
        const auto note = std::find_if(texts.begin(), texts.end(), [](const gfx::PlacedText& t) {
            return t.text.starts_with("指数放大");
        });
        if (c.note == nullptr) {
            EXPECT_EQ(note, texts.end());
        } else {
            ASSERT_NE(note, texts.end());
            EXPECT_EQ(note->text, c.note);
            EXPECT_EQ(note->topLeft, (Point{400, 36})); // under the legend
        }

        if (c.top > 0) {
            RecordingSurface overlays({600, 300});
            PaintOverlays(overlays, f.view, f.Ctx());
            const auto marks = overlays.LinesWith({PenStyle::Dot, 1, {0, 100, 255}});
            ASSERT_EQ(marks.size(), 1u);
            EXPECT_EQ(marks[0].from.y, trace[1022].to.y);
        }
    }
}

TEST(PlotAmplify, SpectrumAndReadoutStayUnamplified) {
    PlotFixture f(1024, 10);
    for (std::size_t k = 0; k < 1024; ++k) {
        f.record.rawSamples[0][k] = static_cast<std::int16_t>(
            800.0 * std::sin(2.0 * std::numbers::pi * static_cast<double>(k) / 37.0));
    }
    SetFilter(f.view, f.record, 0);
    f.view.topIndex = 100;
    f.view.topSet = 1;
    f.view.cursorIndex = f.view.mouseIndex = 900;
    f.view.cursorSet = 1;
    UpdateCursorReadouts(f.view, f.record);
    const auto paint = [&f](bool on, std::int32_t spectrum) {
        f.display.expAmplify = on;
        f.display.displayMode = spectrum != 0 ? ID_MENU_LIST : ID_MENU_DRAW;
        RecordingSurface s({900, 300});
        if (spectrum != 0) {
            PaintPreparedBase(s, f, f.Ctx(0, spectrum));
        }
        PaintReadout(s, f.view, f.Ctx(0, spectrum));
        return s.Calls();
    };
    EXPECT_EQ(paint(true, 1), paint(false, 1)) << "spectrum";
    EXPECT_EQ(paint(true, 0), paint(false, 0)) << "time readout, V at the cursor included";
}

// The suggested bottom is a thin dashed line of its own colour, labelled "建议 90% 同相" above the
// distance scale, drawn in the time plot whether it is measured from the top or the impact.
TEST(PlotSuggestion, DashedLineWithItsLabelInTheTimePlot) {
    const Pen dashed{PenStyle::Dash, 1, {200, 0, 200}};
    struct Case {
        const char* name;
        bool top;
        float zoom;
        std::int32_t spectrum;
        int x; // -1: not drawn
        bool suggested = true;
    };
    const std::vector<Case> cases{
        {"shown", true, 1.0f, 0, 160},
        {"zoomed", true, 2.0f, 0, 320},
        {"from the impact, without a top", false, 1.0f, 0, 160},
        {"nothing suggested", false, 1.0f, 0, -1, false},
        {"spectrum", true, 1.0f, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlotFixture f(1024, 10);
        f.view.topIndex = 40;
        f.view.topSet = c.top ? 1 : 0;
        f.view.zoom = c.zoom;
        if (c.suggested) {
            f.view.suggestedBottom = BottomSuggestion{160, 3.0f, 0.9f};
        }
        if (c.spectrum != 0) {
            f.ShowSpectrum();
        }
        RecordingSurface s({900, 300}, 96, 1080);
        PaintPreparedBase(s, f, f.Ctx(0, c.spectrum));
        const auto label = s.FindText("建议 90% 同相");
        if (c.x < 0) {
            EXPECT_TRUE(s.LinesWith(dashed).empty());
            EXPECT_FALSE(label);
            continue;
        }
        EXPECT_EQ(s.LinesWith(dashed), (std::vector<Segment>{{{c.x, 0}, {c.x, 300}, dashed}}));
        ASSERT_TRUE(label);
        // 19 pixels of text ending 2 above the scale at y = 270.
        EXPECT_EQ(label->topLeft, (Point{c.x + 3, 249}));
        EXPECT_EQ(label->color, dashed.color);
    }
}

// Every marker field of a file at the int32 extremes and around them: the view paints (under
// the sanitizer build) and its overlay lines stay within a few pixels of it.
TEST(PlotOverlay, AnyMarkerValueOfAFilePaintsBesideTheViewAtMost) {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    using Field = std::array<std::int32_t, 3> data::FileData::*;
    const Field fields[] = {&data::FileData::topIndex, &data::FileData::exposedIndex,
                            &data::FileData::bottomIndex, &data::FileData::topTime,
                            &data::FileData::bottomTime};
    for (const std::int32_t samples : {512, 1024}) {
        for (const Field field : fields) {
            for (const std::int32_t value : {kMin, -1, 0, 1 << 30, kMax}) {
                SCOPED_TRACE(::testing::Message() << samples << " samples, value " << value);
                PlotFixture f(samples);
                f.record.topIndex[0] = 40;
                f.record.exposedIndex[0] = 90;
                f.record.bottomIndex[0] = 300;
                (f.record.*field)[0] = value;
                LoadViewFromRecord(f.view, f.record, f.display);
                f.view.zoom = 4.0f;
                RecordingSurface s({600, 300});
                PaintView(s, f.view, f.Ctx());
                for (const Segment& l : s.Lines()) {
                    if (l.mode == RasterMode::NotXor) {
                        EXPECT_TRUE(l.from.x >= -4 && l.from.x <= 604) << l.from.x;
                        EXPECT_TRUE(l.to.x >= -4 && l.to.x <= 604) << l.to.x;
                    }
                }
            }
        }
    }
}

// Qt sets the C library's locale from the user's; in a German one every number of the view
// still has a decimal point, as the files and the other outputs have.
TEST(PlotText, NumbersKeepTheDecimalPointInACommaLocale) {
    test::DecimalCommaLocale german;
    ASSERT_TRUE(german.Active()) << german.Problem();
    PlotFixture f;
    f.record.rawSamples[0][40] = 900;
    LoadViewFromRecord(f.view, f.record, f.display);
    f.view.topIndex = 50;
    f.view.bottomIndex = 349;
    f.view.topSet = f.view.bottomSet = 1;
    f.view.cursorIndex = f.view.mouseIndex = 170;
    f.view.cursorSet = 1;
    f.display.expAmplify = true;
    f.display.expEndGain = 2.5f;
    RecordingSurface time({1200, 300});
    PaintView(time, f.view, f.Ctx());
    f.ShowSpectrum();
    RecordingSurface spectrum({1200, 300});
    PaintView(spectrum, f.view, f.Ctx(0, 1));

    std::vector<std::string> texts = TextsOf(time);
    const std::vector<std::string> more = TextsOf(spectrum);
    texts.insert(texts.end(), more.begin(), more.end());
    for (const std::string& text : texts)
        EXPECT_EQ(text.find(','), std::string::npos) << text;
    // 299 samples of 10 us at 4000 m/s: 5.98 m; the scale's label 200 samples on; the gain.
    for (const char* expected : {"总长:5.980 ", "L :2.400 ", "4.0", "指数放大×2.5", "0.0"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
    EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                           [](const std::string& t) { return t.starts_with("FMAX:"); }),
              texts.end());
}

} // namespace
} // namespace tarvell::plot

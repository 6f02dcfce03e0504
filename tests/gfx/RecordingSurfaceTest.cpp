/*
 * Checks the surface that records drawing calls instead of painting them, which other tests rely
 * on to see what was drawn. Calls go in through the drawing interface and come out through queries
 * for lines, texts or raw calls, with the state that held when they were made. Text has no real
 * font behind it: its size follows a simple model that is pinned here with numbers, as layout
 * tests compute with it.
 */
#include "gfx/RecordingSurface.h"

#include <gtest/gtest.h>

namespace tarvell::gfx {
namespace {

const Pen kDot{PenStyle::Dot, 1, kBlack};
const Pen kRed2{PenStyle::Solid, 2, {255, 0, 0}};

TEST(RecordingSurface, KeepsLinesWithTheirPenModeAndStartPoint) {
    RecordingSurface s({400, 300});
    s.SetPen(kDot);
    s.MoveTo(0, 150);
    s.LineTo(400, 150);
    s.SetPen(kRed2);
    s.MoveTo(10, 20);
    s.LineTo(30, 40);
    // Starts where the previous LineTo ended, so the second red segment runs from (30, 40) without
    // a MoveTo.
    s.LineTo(50, 10);
    s.SetRasterMode(RasterMode::NotXor);
    s.MoveTo(5, 0);
    s.LineTo(5, 300);

    EXPECT_EQ(s.LinesWith(kDot), (std::vector<Segment>{{{0, 150}, {400, 150}, kDot}}));
    EXPECT_EQ(s.LinesWith(kRed2, RasterMode::Copy),
              (std::vector<Segment>{{{10, 20}, {30, 40}, kRed2}, {{30, 40}, {50, 10}, kRed2}}));
    // The pen is the same as above, so only the raster mode tells this line from the two before
    // it.
    EXPECT_EQ(s.LinesWith(kRed2, RasterMode::NotXor),
              (std::vector<Segment>{{{5, 0}, {5, 300}, kRed2, RasterMode::NotXor}}));
    EXPECT_EQ(s.Lines().size(), 4u);
    EXPECT_EQ(s.CurrentPosition(), (Point{5, 300}));
}

TEST(RecordingSurface, KeepsCallsInOrderWithTheirState) {
    RecordingSurface s;
    s.FillSolidRect({0, 0, 10, 10}, {204, 255, 255});
    s.SetPen(kRed2);
    s.Rectangle({1, 2, 3, 4}, Brush::White);

    const auto& calls = s.Calls();
    // SetPen is recorded as a call of its own, which puts the rectangle at index 2.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, DrawCall::Kind::FillSolidRect);
    EXPECT_EQ(calls[0].rect, (Rect{0, 0, 10, 10}));
    EXPECT_EQ(calls[0].color, (Color{204, 255, 255}));
    // The fill came before SetPen and keeps the default pen: a call holds the state of its moment,
    // not the latest one.
    EXPECT_EQ(calls[0].pen, Pen{});
    EXPECT_EQ(calls[2].kind, DrawCall::Kind::Rectangle);
    EXPECT_EQ(calls[2].brush, Brush::White);
    EXPECT_EQ(calls[2].pen, kRed2);
    EXPECT_EQ(s.CallsOf(DrawCall::Kind::SetPen).size(), 1u);
    s.Clear();
    EXPECT_TRUE(s.Calls().empty());
}

TEST(RecordingSurface, PlacesTextOutAndEachDrawTextLine) {
    RecordingSurface s({600, 400}, 96);
    const Font song{140, "宋体"};
    s.SetFont(song);
    s.SetTextColor({0, 0, 255});
    s.SetBkTransparent(true);
    s.TextOut(7, 9, "桩顶");
    // Mixes both kinds of line break; the blank before a break belongs to the line, so the search
    // below is for "Tb:2 " with it.
    s.DrawText("TO:1 \r\nTb:2 \nV :3", {500, 10, 600, 400});

    const auto texts = s.Texts();
    // One from TextOut and three from the lines of DrawText.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].text, "桩顶");
    EXPECT_EQ(texts[0].topLeft, (Point{7, 9}));
    EXPECT_EQ(texts[0].font, song);
    EXPECT_EQ(texts[0].color, (Color{0, 0, 255}));
    EXPECT_TRUE(texts[0].transparent);
    // Only DrawText has a rectangle to clip to.
    EXPECT_FALSE(texts[0].clip.has_value());

    const int h = FontPixelHeight(140, 96); // 19
    const auto tb = s.FindText("Tb:2 ");
    ASSERT_TRUE(tb.has_value());
    // Lines are one font height apart: tops at 10, 29 and 48.
    EXPECT_EQ(tb->topLeft, (Point{500, 10 + h}));
    EXPECT_EQ(tb->clip, (Rect{500, 10, 600, 400}));
    EXPECT_EQ(s.FindText("V :3")->topLeft, (Point{500, 10 + 2 * h}));
    EXPECT_FALSE(s.FindText("missing").has_value());
}

TEST(RecordingSurface, TextExtentModel) {
    struct Case {
        int tenths;
        int dpi;
        std::string_view text;
        Size extent;
    };
    // Height is tenths * dpi / 720, rounded to the nearest pixel. An ASCII character is half of
    // that wide, rounded down, and a Chinese one the full height: "m3桩" at 20 pixels is 10 + 10 +
    // 20 = 40. Empty text has no width but keeps its height.
    const Case cases[] = {
        {140, 96, "ab", {18, 19}},   // 140 * 96 / 720 = 18.67 -> 19; ASCII 19 / 2 = 9 wide
        {105, 96, "桩顶", {28, 14}}, // CJK: one height wide
        {150, 96, "m3桩", {40, 20}}, {65, 600, "x", {27, 54}}, // 54.17 -> 54
        {75, 600, "", {0, 63}},                                // 62.5 rounds up
        {0, 96, "0.0", {18, 12}},                              // default font: 12 px at 96 dpi
        {0, 600, "m", {37, 75}},
    };
    for (const Case& c : cases) {
        RecordingSurface s({100, 100}, c.dpi);
        s.SetFont({c.tenths, "宋体"});
        EXPECT_EQ(s.GetTextExtent(c.text), c.extent) << c.tenths << " " << c.text;
    }
}

// An empty line between two breaks is kept, but a break at the very end starts no further line,
// and empty text has no lines at all.
TEST(SplitTextLines, CrLfAndLf) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(SplitTextLines("a\r\nb\nc"), (V{"a", "b", "c"}));
    EXPECT_EQ(SplitTextLines("a\r\n\r\nb\r\n"), (V{"a", "", "b"}));
    EXPECT_EQ(SplitTextLines(""), V{});
}

} // namespace
} // namespace tarvell::gfx

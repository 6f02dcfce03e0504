/*
 * Draws through QtSurface on small Qt images and then inspects the pixels, which pins the drawing
 * rules down to single pixels: exclusive right, bottom and end points, clipping, pen patterns,
 * NotXor, text boxes and font sizes. MakeImage gives the canvas, and At, InkBox and CountColor
 * read it back. Many tests hold the surface in an inner block, so that painting is over before the
 * image is looked at. The last tests cover a painter owned by the caller and a device without
 * pixels.
 */
#include "gfxqt/QtSurface.h"

#include <QImage>
#include <QPicture>

#include <gtest/gtest.h>

#include <limits>

namespace tarvell::gfx {
namespace {

constexpr Color kCyan{204, 255, 255};
constexpr Color kBlue{0, 0, 255};
constexpr Color kRed{255, 0, 0};

QImage MakeImage(int w, int h, Color fill = kWhite) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(fill.r, fill.g, fill.b));
    return image;
}

Color At(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return {static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qGreen(p)),
            static_cast<std::uint8_t>(qBlue(p))};
}

// Bounding box of the pixels that differ from `background`; empty when none do.
QRect InkBox(const QImage& image, Color background) {
    // Starts as a null rectangle, which the first differing pixel replaces when united with it.
    // QRect's right and bottom are the last pixels inside, one less than the exclusive edges of a
    // gfx Rect.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!(At(image, x, y) == background)) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// Counts exact matches only, so a blended edge pixel is missed; the exact counts expected below
// therefore also require hard-edged lines.
int CountColor(const QImage& image, Color color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += At(image, x, y) == color ? 1 : 0;
        }
    }
    return n;
}

TEST(QtSurface, FillSolidRectIsRightBottomExclusiveAndIgnoresNotXor) {
    QImage image = MakeImage(10, 10);
    {
        QtSurface s(image);
        s.SetRasterMode(RasterMode::NotXor);
        s.FillSolidRect({2, 3, 6, 5}, kCyan);
    }
    // Columns 2 to 5 and rows 3 to 4: the right edge 6 and the bottom edge 5 are not painted.
    EXPECT_EQ(InkBox(image, kWhite), QRect(QPoint(2, 3), QPoint(5, 4)));
    EXPECT_EQ(CountColor(image, kCyan), 4 * 2);

    QImage swapped = MakeImage(10, 10);
    {
        QtSurface s(swapped);
        s.FillSolidRect({6, 5, 2, 3}, kCyan); // corners given the other way round
    }
    EXPECT_EQ(swapped, image);
}

// A rectangle reaching the int limits draws what its visible part would, whichever corners
// come first.
TEST(QtSurface, RectanglesAtTheIntLimitsDrawTheirVisiblePart) {
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    struct Case {
        Rect huge;
        Rect near; // the same rectangle, its far sides just beyond the image
    };
    // The width from kMin to kMax does not fit in an int, so plain subtraction of such sides would
    // overflow. The second rectangle of a pair has ordinary numbers but covers the same pixels of
    // the 20 x 20 image, and serves as the expected drawing.
    const Case cases[] = {
        {{kMin, 2, 6, 8}, {-50, 2, 6, 8}},
        {{3, kMin, kMax, 7}, {3, -50, 60, 7}},
        {{kMax, kMax, kMin, kMin}, {60, 60, -50, -50}},
        {{kMin, kMin, kMax, kMax}, {-50, -50, 60, 60}},
    };
    for (const Case& c : cases) {
        for (const Brush brush : {Brush::Hollow, Brush::White}) {
            // Cyan underneath lets the white brush show, which on a white image would look like
            // the hollow one.
            QImage huge = MakeImage(20, 20, kCyan);
            QImage near = MakeImage(20, 20, kCyan);
            {
                QtSurface s(huge);
                s.Rectangle(c.huge, brush);
                QtSurface t(near);
                t.Rectangle(c.near, brush);
            }
            EXPECT_EQ(huge, near) << c.huge.left << " " << c.huge.top;
        }
        QImage huge = MakeImage(20, 20);
        QImage near = MakeImage(20, 20);
        {
            QtSurface s(huge);
            s.FillSolidRect(c.huge, kRed);
            QtSurface t(near);
            t.FillSolidRect(c.near, kRed);
        }
        EXPECT_EQ(huge, near) << c.huge.left << " " << c.huge.top;
    }
}

TEST(QtSurface, LinesReachingOutsideAreClipped) {
    struct Case {
        Pen pen;
        QPoint from;
        QPoint to;
        int pixels;
    };
    // The default pen, one pixel wide and black, as the counts below expect.
    const Pen thin{};
    const Pen wide{PenStyle::Solid, 3, kBlack};
    // The diagonal from (-5, -5) crosses the image from (0, 0) to (19, 19), 20 pixels. The wide
    // band covers columns -1 to 1, of which two are inside, over 20 rows. The last line is two
    // million pixels long yet leaves the same 20 as a short one.
    const Case cases[] = {
        {thin, {-10, 5}, {30, 5}, 20},     {thin, {-5, -5}, {25, 25}, 20},
        {wide, {0, -10}, {0, 30}, 2 * 20}, // a 3-pixel band centred on x = 0
        {wide, {-40, 50}, {40, 50}, 0},    {thin, {-1000000, 7}, {1000000, 7}, 20},
    };
    for (const Case& c : cases) {
        QImage image = MakeImage(20, 20);
        {
            QtSurface s(image);
            s.SetPen(c.pen);
            s.MoveTo(c.from.x(), c.from.y());
            s.LineTo(c.to.x(), c.to.y());
        }
        EXPECT_EQ(CountColor(image, kBlack), c.pixels) << c.from.x() << "," << c.from.y();
    }
}

TEST(QtSurface, ZeroSizedImageIsHarmless) {
    // A null image has no pixels to paint on, so the calls below only have to return.
    QImage image;
    QtSurface s(image, 1080);
    EXPECT_EQ(s.GetSize(), (Size{0, 0}));
    EXPECT_EQ(s.ScreenHeight(), 1080);
    s.SetPen({PenStyle::Solid, 2, kRed});
    s.MoveTo(0, 0);
    s.LineTo(50, 50);
    s.SetRasterMode(RasterMode::NotXor);
    s.LineTo(0, 10);
    s.FillSolidRect({0, 0, 10, 10}, kRed);
    s.Rectangle({0, 0, 10, 10}, Brush::White);
    s.TextOut(0, 0, "桩顶");
    s.DrawText("a\r\nb", {0, 0, 10, 10});
    // Measuring text must work even without a canvas.
    EXPECT_GT(s.GetTextExtent("桩顶").width, 0);
}

TEST(QtSurface, LineToCoversStartButNotEndPoint) {
    struct Case {
        QPoint from;
        QPoint to;
    };
    const Case cases[] = {
        {{2, 5}, {15, 5}},  {{15, 5}, {2, 5}}, {{4, 1}, {4, 18}},
        {{1, 1}, {17, 17}}, {{3, 2}, {9, 18}}, {{18, 3}, {2, 9}},
    };
    for (const Case& c : cases) {
        QImage image = MakeImage(20, 20);
        {
            QtSurface s(image);
            s.MoveTo(c.from.x(), c.from.y());
            s.LineTo(c.to.x(), c.to.y());
        }
        // A line has one pixel for each step along its longer axis: from (3, 2) to (9, 18) that is
        // 16, the start included and the end left out. Leaving out the end keeps joined lines from
        // painting their shared point twice, which under NotXor would erase it.
        const int steps =
            std::max(std::abs(c.to.x() - c.from.x()), std::abs(c.to.y() - c.from.y()));
        EXPECT_EQ(At(image, c.from.x(), c.from.y()), kBlack) << c.from.x() << "," << c.from.y();
        EXPECT_EQ(At(image, c.to.x(), c.to.y()), kWhite) << c.to.x() << "," << c.to.y();
        EXPECT_EQ(CountColor(image, kBlack), steps);
    }
}

TEST(QtSurface, SameNotXorLineTwiceRestoresThePixels) {
    const Pen pens[] = {
        {PenStyle::Solid, 1, kBlack},
        {PenStyle::Solid, 2, kBlue},
        {PenStyle::Dot, 1, {0, 100, 255}},
        {PenStyle::Dash, 1, {200, 0, 200}},
    };
    // A cyan ground crossed by a red zigzag, so that restoring is tested over more than one
    // colour.
    QImage image = MakeImage(60, 40, kCyan);
    {
        QtSurface s(image);
        s.SetPen({PenStyle::Solid, 2, kRed});
        s.MoveTo(0, 20);
        for (int x = 3; x < 60; x += 3) {
            s.LineTo(x, (x * 7) % 40);
        }
    }
    // A deep copy, independent of the pixels painted on next.
    const QImage before = image.copy();
    for (const Pen& pen : pens) {
        QtSurface s(image);
        s.SetRasterMode(RasterMode::NotXor);
        s.SetPen(pen);
        // NotXor stores NOT(pixel XOR pen), and doing that twice gives the pixel back. It works
        // only if both passes touch the same pixels, so dots and dashes have to begin again at the
        // line's start and not run on from the previous line.
        for (int pass = 0; pass < 2; ++pass) {
            s.MoveTo(59, 0); // the cursor at W - 1 and the edge line
            s.LineTo(59, 40);
            s.MoveTo(5, 0);
            s.LineTo(45, 39);
        }
        // The image is shared by the pens: what one fails to restore also makes the later ones
        // differ.
        EXPECT_EQ(image, before) << "pen width " << pen.width;
    }
}

TEST(QtSurface, NotXorOverWhiteShowsThePenColour) {
    QImage image = MakeImage(10, 10);
    {
        QtSurface s(image);
        s.SetRasterMode(RasterMode::NotXor);
        s.SetPen({PenStyle::Solid, 1, kBlue});
        s.MoveTo(4, 0);
        // Ends at row 10, just below the image, because the end point is not drawn; ending at 9
        // would leave the last row white.
        s.LineTo(4, 10);
    }
    // On white, NOT(255 XOR c) is c in every channel, so the line has the pen's own colour.
    EXPECT_EQ(CountColor(image, kBlue), 10);
    EXPECT_EQ(InkBox(image, kWhite), QRect(4, 0, 1, 10));
}

TEST(QtSurface, BrokenLinesAlternateFromEachLinesStart) {
    struct Case {
        PenStyle style;
        int on, period;
    };
    // A dot is 3 pixels on and 3 off, a dash 8 on and 4 off: with dashes, 0 to 7 are black, 8 to
    // 11 white, and 12 is black again.
    for (const Case c : {Case{PenStyle::Dot, 3, 6}, Case{PenStyle::Dash, 8, 12}}) {
        QImage image = MakeImage(30, 3);
        {
            QtSurface s(image);
            s.SetPen({c.style, 1, kBlack});
            s.MoveTo(0, 1);
            s.LineTo(30, 1);
        }
        for (int x = 0; x < 30; ++x) {
            EXPECT_EQ(At(image, x, 1), (x % c.period < c.on ? kBlack : kWhite))
                << c.period << " at " << x;
        }
    }
}

TEST(QtSurface, RectangleOutlineAndBrush) {
    QImage image = MakeImage(12, 12, kCyan);
    {
        QtSurface s(image);
        s.Rectangle({1, 1, 5, 6}, Brush::Hollow);
        s.Rectangle({6, 2, 11, 10}, Brush::White);
    }
    // Outline on the first and the last column and row inside the rectangle.
    EXPECT_EQ(InkBox(image, kCyan), QRect(QPoint(1, 1), QPoint(10, 9)));
    // The corner pixel of the first rectangle, whose edges 5 and 6 are exclusive; the next check
    // finds column 5 untouched.
    EXPECT_EQ(At(image, 4, 5), kBlack);
    EXPECT_EQ(At(image, 5, 5), kCyan);
    EXPECT_EQ(At(image, 2, 2), kCyan); // hollow
    EXPECT_EQ(At(image, 7, 3), kWhite);
    // The first rectangle is 4 x 5: two rows of 4 and two sides of 3 more, 14 pixels. The second
    // is 5 x 8: 10 + 12 = 22. Corners are counted with the rows only.
    EXPECT_EQ(CountColor(image, kBlack), (2 * 4 + 2 * 3) + (2 * 5 + 2 * 6));
}

TEST(QtSurface, TextOutInkStaysInItsExtentBox) {
    for (const bool transparent : {true, false}) {
        QImage image = MakeImage(200, 60, kCyan);
        QRect box;
        {
            QtSurface s(image);
            s.SetFont({140, "宋体"});
            s.SetTextColor(kBlue);
            s.SetBkTransparent(transparent);
            s.TextOut(20, 10, "桩顶 外露");
            // Measured with the font that drew the text; another font set in between would give a
            // box that does not belong to it.
            const Size extent = s.GetTextExtent("桩顶 外露");
            box = QRect(20, 10, extent.width, extent.height);
        }
        const QRect ink = InkBox(image, kCyan);
        EXPECT_FALSE(ink.isEmpty());
        EXPECT_TRUE(box.contains(ink)) << ink.x() << " " << ink.y() << " " << ink.width();
        // Opaque text fills its background with white, which must also stay in the box;
        // transparent text leaves no white on the cyan ground.
        EXPECT_EQ(CountColor(image, kWhite) > 0, !transparent);
    }
}

TEST(QtSurface, ChineseGlyphsAreNotMissingBoxes) {
    auto render = [](const char* text, const char* face) {
        QImage image = MakeImage(40, 40);
        QtSurface s(image);
        s.SetFont({150, face});
        s.TextOut(4, 4, text);
        return image;
    };
    for (const char* face : {"宋体", "黑体"}) {
        const QImage a = render("桩", face);
        const QImage b = render("顶", face);
        // A font without these characters would draw the same placeholder for both, so ink alone
        // proves little and the two images must differ as well.
        EXPECT_FALSE(InkBox(a, kWhite).isEmpty()) << face;
        EXPECT_NE(a, b) << face;
    }
    // Differs only if the two face names lead to different fonts on the machine running the test.
    EXPECT_NE(render("桩", "宋体"), render("桩", "黑体"));
}

TEST(QtSurface, DrawTextPutsLinesOneFontHeightApartInsideTheRect) {
    QImage image = MakeImage(120, 120);
    int lineHeight = 0;
    {
        QtSurface s(image);
        s.SetBkTransparent(true);
        s.SetFont({140, "宋体"});
        lineHeight = s.GetTextExtent("X").height;
        // The rectangle is exactly two lines high, so the third line falls outside.
        s.DrawText("TO:1 \r\nTb:2 \r\n总长:3", {10, 10, 60, 10 + 2 * lineHeight});
    }
    // The background is transparent, so the box holds glyph pixels only.
    const QRect ink = InkBox(image, kWhite);
    EXPECT_GE(ink.top(), 10);
    EXPECT_GE(ink.left(), 10);
    EXPECT_LT(ink.right(), 60);
    EXPECT_LT(ink.bottom(), 10 + 2 * lineHeight); // the third line is clipped away
    EXPECT_GE(ink.bottom(), 10 + lineHeight);     // the second line is there
}

TEST(QtSurface, FontPixelHeightFollowsTheDeviceDpi) {
    struct Case {
        int dpi;
        int tenths;
        int pixels;
    };
    // Pixels are tenths * dpi / 720, rounded: 140 at 96 gives 18.67, so 19, and 65 at 600 gives
    // 54.17, so 54. Size 0 means the default of 12 pixels at 96 dpi, scaled to 75 at 600.
    const Case cases[] = {{96, 105, 14}, {96, 140, 19}, {600, 65, 54}, {600, 0, 75}};
    for (const Case& c : cases) {
        QImage image = MakeImage(20, 20);
        // Qt keeps the resolution in whole dots per metre: 96 dpi becomes 3780, which comes back
        // as 96.01, so DpiY must round to return 96.
        const int dpm = qRound(c.dpi / 0.0254);
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
        QtSurface s(image);
        EXPECT_EQ(s.DpiY(), c.dpi);
        EXPECT_EQ(QtSurface::ToQFont({c.tenths, "宋体"}, s.DpiY()).pixelSize(), c.pixels);
        s.SetFont({c.tenths, "宋体"});
        // The line height includes the room above and below the characters, which varies by font,
        // so it is only bounded: at least the pixel size and at most half as much again.
        EXPECT_GE(s.GetTextExtent("桩").height, c.pixels);
        EXPECT_LE(s.GetTextExtent("桩").height, c.pixels * 3 / 2);
    }
}

TEST(QtSurface, OnTheCallersPainterKeepsItsState) {
    QImage image = MakeImage(20, 20);
    QPainter painter(&image);
    const QPen pen(Qt::green, 3);
    // A pen unlike the one used below, so a state left behind by the surface would be noticed.
    painter.setPen(pen);
    {
        QtSurface s(painter);
        s.SetRasterMode(RasterMode::NotXor);
        s.SetFont({140, "宋体"});
        s.SetPen({PenStyle::Dot, 1, kRed});
        s.MoveTo(0, 0);
        // Ten diagonal pixels with a 3 on, 3 off pattern: 0 to 2 and 6 to 8 are painted, and over
        // white NotXor leaves them red.
        s.LineTo(10, 10);
        s.TextOut(12, 0, "m");
    }
    EXPECT_EQ(painter.pen(), pen);
    // SourceOver is a new painter's mode, so NotXor must be gone once the surface is.
    EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_SourceOver);
    EXPECT_EQ(CountColor(image, kRed), 6); // two dots of three on the diagonal
}

TEST(QtSurface, NonRasterDeviceDrawsNotXorLinesPlainly) {
    // A QPicture stores drawing commands and has no pixels to combine with.
    QPicture picture;
    {
        QtSurface s(picture);
        s.SetRasterMode(RasterMode::NotXor);
        s.SetPen({PenStyle::Solid, 2, kBlue});
        s.MoveTo(5, 0);
        s.LineTo(5, 20);
    }
    // Red tells the two ways apart: combined by NotXor, blue over red would come out green, so
    // blue pixels show that the pen was drawn plainly.
    QImage image = MakeImage(20, 20, kRed);
    {
        QPainter painter(&image);
        picture.play(&painter);
    }
    EXPECT_GT(CountColor(image, kBlue), 0);
}

} // namespace
} // namespace tarvell::gfx

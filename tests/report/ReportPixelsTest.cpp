/*
 * Draws report blocks into real images through the Qt surface and judges the pixels: expected
 * colours at computed places, no ink outside the slot, and metadata text kept inside its cells.
 * The tests share one synthetic record and paint inside a nested scope, so that the surface is
 * gone before the image is read. Two of them also save a picture to the artifacts folder, which
 * they create first.
 */
#include "report/ReportLayout.h"
#include "report/ReportRenderer.h"

#include "gfxqt/QtSurface.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace tarvell::report {
namespace {

// A struck post: a decaying oscillation with a reflection from the toe.
data::FileData SampleRecord() {
    data::FileData r;
    r.sampleCount = 1024;
    r.sampleInterval = 5;
    r.waveSpeed = 5100;
    r.hasReportInfo = 1;
    r.reportInfo = {"护栏立柱埋深检测报告", "G15 高速",         "K12+300-左-07",
                    "2024-06-01",           "交通工程检测中心", "张工"};
    for (std::size_t k = 0; k < 1024; ++k) {
        const double t = static_cast<double>(k);
        const double head = 1200.0 * std::exp(-t / 40.0) * std::sin(t / 6.0);
        const double toe = 500.0 * std::exp(-std::abs(t - 420.0) / 30.0) * std::sin(t / 5.0);
        // The two swings stay below 1200 and 500, so their sum fits 16 bits.
        r.rawSamples[1][k] = static_cast<std::int16_t>(head + toe);
    }
    // Samples, markers and lengths all sit at channel index 1, the one the tests draw. The bottom
    // marker at 430 stands beside the reflection centred on sample 420.
    r.selectedChannel = 1;
    r.topIndex[1] = 30;
    r.exposedIndex[1] = 120;
    r.bottomIndex[1] = 430;
    r.exposedLength[1] = 1.147f;
    r.embeddedDepth[1] = 1.581f;
    return r;
}

// The bounds are inclusive, as QRect's bottom() and right() name the last pixel inside. The area
// must lie within the image.
int CountPixels(const QImage& image, const QRect& area, QRgb colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixel(x, y) == colour ? 1 : 0;
    return n;
}

TEST(ReportPixels, OneBlockOnAPicture) {
    const std::vector<gfx::Rect> pageSlots = PicturePageSlots(10);
    const gfx::Rect slot = pageSlots[0];
    // One pixel larger than the slot each way, so that (1035, 580) exists and can show that the
    // block stops before it.
    QImage image(slot.right + 1, slot.bottom + 1, QImage::Format_RGB32);
    image.fill(Qt::white);
    data::FileData r = SampleRecord();
    {
        gfx::QtSurface s(image, 1080);
        DrawReportBlock(s, slot, r, 1, kPictureMode, 10);
    }
    QDir().mkpath(TARVELL_ARTIFACTS);
    image.save(QStringLiteral(TARVELL_ARTIFACTS "/report-block.png"));

    // Frame corners, the grid's first row line, the red curve, both bar fills.
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(1034, 579), qRgb(0, 0, 0)); // the outline lies inside the rectangle
    EXPECT_EQ(image.pixel(1035, 580), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(500, 580 / 12), qRgb(0, 0, 0));
    // The header takes four of twelve rows: 580 * 4 / 12 = 193, which leaves 387 for the wave
    // panel.
    const int waveTop = 580 * 4 / 12;
    EXPECT_GT(CountPixels(image, QRect(0, waveTop, 1035, 580 - waveTop), qRgb(255, 0, 0)), 500);
    // A sample is 1035 / 1024 pixels wide, which puts the markers at 121 and 434. The bars lie in
    // the lowest fifth of the panel: y0 = 193 + 309 = 502 and hb = 78. Halfway between the
    // markers, the light bar is probed at 502 + 23 + 1 = 526 and the dark one, which lies across
    // it, at 502 + 39 + 1 = 542.
    const float xstep = 1035.0f / 1024.0f;
    const int xExposed = static_cast<int>(120 * xstep);
    const int xBottom = static_cast<int>(430 * xstep);
    const int y0 = waveTop + (580 - waveTop) * 8 / 10;
    const int hb = 580 - y0;
    EXPECT_EQ(image.pixel((xExposed + xBottom) / 2, y0 + 3 * hb / 10 + 1), qRgb(202, 202, 202));
    EXPECT_EQ(image.pixel((xExposed + xBottom) / 2, y0 + 15 * hb / 30 + 1), qRgb(94, 94, 94));
    // Chinese text was drawn (black pixels inside the first label cell).
    EXPECT_GT(CountPixels(image, QRect(2, 2, 1035 / 6 - 4, 580 / 12 - 4), qRgb(0, 0, 0)), 20);
}

// Pixels of `image` that are not white, outside `area`.
int InkOutside(const QImage& image, const QRect& area) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Reading a row as QRgb relies on the 32 bits a pixel of Format_RGB32.
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            n += !area.contains(x, y) && row[x] != qRgb(255, 255, 255) ? 1 : 0;
    }
    return n;
}

// Every marker field of a file at the int32 extremes and around them: the block draws (under
// the sanitizer build) and nothing of it lands beside its slot.
TEST(ReportPixels, AnyMarkerValueDrawsInsideTheBlock) {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    using Field = std::array<std::int32_t, 3> data::FileData::*;
    const Field fields[] = {&data::FileData::topIndex, &data::FileData::exposedIndex,
                            &data::FileData::bottomIndex};
    // The slot is 1035 by 580, as on a picture page of ten, set in from the image edges by 30 and
    // 20 pixels so that stray ink has somewhere to show. Built from width and height, the QRect
    // leaves out the slot's right and bottom edges.
    const gfx::Rect slot{30, 20, 1065, 600};
    const QRect inside(slot.left, slot.top, slot.Width(), slot.Height());
    for (const std::int32_t samples : {512, 1024}) {
        // 1 << 30 fits, but twice it is one more than the int32 maximum, so doubling such an index
        // would overflow.
        for (const std::int32_t value : {kMin, -1, 0, 1 << 30, kMax}) {
            // Runs one past the last field: that extra round, f = 3, sets all three at once. In
            // the other rounds the remaining fields keep the sample record's values.
            for (std::size_t f = 0; f <= std::size(fields); ++f) {
                SCOPED_TRACE(std::to_string(samples) + " samples, field " + std::to_string(f) +
                             " (3: all), value " + std::to_string(value));
                data::FileData r = SampleRecord();
                r.sampleCount = samples;
                for (std::size_t g = 0; g < std::size(fields); ++g)
                    if (f == g || f == std::size(fields))
                        (r.*fields[g])[1] = value;
                QImage image(1095, 620, QImage::Format_RGB32);
                image.fill(Qt::white);
                {
                    gfx::QtSurface s(image, 1080);
                    DrawReportBlock(s, slot, r, 1, kPictureMode, 10);
                }
                EXPECT_EQ(InkOutside(image, inside), 0);
            }
        }
    }
}

// Metadata longer than its cell, a real job's project name and the longest a file holds, on
// batch pictures and Word pages (picture sizes) and on a printed A4 page at 600 dpi: every pixel
// it adds lies inside its own cell, clear of the grid lines.
TEST(ReportPixels, LongMetadataStaysInsideItsCell) {
    struct Case {
        int mode;
        int perPage;
        int dpi;
        gfx::Rect slot;
    };
    const Case cases[] = {
        {kPictureMode, 10, 96, PicturePageSlots(10)[0]},
        {kPictureMode, 4, 96, PicturePageSlots(4)[1]},
        {kPrintMode, 10, 600, {320, 440, 2375, 1534}},
    };
    std::string longest; // 127 characters: 254 bytes in GB18030, as much as a file holds
    for (int i = 0; i < 127; ++i)
        longest += "段";
    for (const Case& c : cases) {
        for (const std::string& text : {std::string("G15沈海高速K102+300~K103段"), longest}) {
            // The size counts UTF-8 bytes, so the longest text shows up here as 381, not 254.
            SCOPED_TRACE(std::to_string(c.perPage) + " a page at " + std::to_string(c.dpi) +
                         " dpi, " + std::to_string(text.size()) + " bytes");
            data::FileData r = SampleRecord();
            // Sets the five texts and draws the block on a fresh image. The title stays as it is,
            // and an empty value gives the same block without those texts, so whatever differs
            // between two results comes from the text.
            const auto render = [&](const std::string& value) {
                data::ReportInfo& info = r.reportInfo;
                info.project = info.postNo = info.unit = info.inspector = info.testTime = value;
                QImage image(c.slot.right + 20, c.slot.bottom + 20, QImage::Format_RGB32);
                // The image takes its resolution in dots per metre: 96 dpi becomes 3780 and 600
                // dpi 23622.
                image.setDotsPerMeterX(qRound(c.dpi / 0.0254));
                image.setDotsPerMeterY(qRound(c.dpi / 0.0254));
                image.fill(Qt::white);
                {
                    gfx::QtSurface s(image, 1080);
                    DrawReportBlock(s, c.slot, r, 1, c.mode, c.perPage);
                }
                return image;
            };
            const QImage with = render(text);
            const QImage without = render("");
            if (&c == &cases[2] && text.size() < 100) { // the printed page, shrunk
                QDir().mkpath(TARVELL_ARTIFACTS);
                with.save(QStringLiteral(TARVELL_ARTIFACTS "/long-project-name.png"));
            }

            // Inside the lines around the value cells of the five metadata texts.
            const int l = c.slot.left;
            const int w = c.slot.Width();
            // Four a page makes taller blocks, split into 16 rows instead of 12.
            const int rows = c.perPage == 4 ? 16 : 12;
            // Multiplying before dividing keeps the rows from drifting: row 4 of 580 pixels is at
            // 193, not at 4 * 48 = 192.
            const auto rowY = [&](int g) { return c.slot.top + c.slot.Height() * g / rows; };
            // One pixel off every side leaves the grid lines out, so text that touches a line
            // counts as outside.
            const auto cell = [&](int x0, int x1, int k) {
                return QRect(QPoint(x0 + 1, rowY(k) + 1), QPoint(x1 - 1, rowY(k + 1) - 1));
            };
            // A row is cut into sixths: one for a label, two for its value, then the same again.
            // On the left are project, unit and test time, on the right post number and inspector;
            // the third right-hand cell holds the exposed length and must not change.
            const QRect left[] = {cell(l + w / 6, l + w * 3 / 6, 0),
                                  cell(l + w / 6, l + w * 3 / 6, 1),
                                  cell(l + w / 6, l + w * 3 / 6, 2)};
            // The outline is drawn at right - 1, so the last cell ends there and not at right.
            const QRect right[] = {cell(l + w * 4 / 6, c.slot.right - 1, 0),
                                   cell(l + w * 4 / 6, c.slot.right - 1, 1)};
            int added = 0;
            int outside = 0;
            for (int y = 0; y < with.height(); ++y) {
                const auto* a = reinterpret_cast<const QRgb*>(with.constScanLine(y));
                const auto* b = reinterpret_cast<const QRgb*>(without.constScanLine(y));
                for (int x = 0; x < with.width(); ++x) {
                    if (a[x] == b[x])
                        continue;
                    ++added;
                    const auto in = [x, y](const QRect& q) { return q.contains(x, y); };
                    outside += std::any_of(std::begin(left), std::end(left), in) ||
                                       std::any_of(std::begin(right), std::end(right), in)
                                   ? 0
                                   : 1;
                }
            }
            // Without this floor the test would also pass if no text were drawn.
            EXPECT_GT(added, 500);
            EXPECT_EQ(outside, 0);
        }
    }
}

} // namespace
} // namespace tarvell::report

#include "report/ReportLayout.h"
#include "report/ReportRenderer.h"

#include "gfx/QtSurface.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <cmath>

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
        r.rawSamples[1][k] = static_cast<std::int16_t>(head + toe);
    }
    r.selectedChannel = 1;
    r.topIndex[1] = 30;
    r.exposedIndex[1] = 120;
    r.bottomIndex[1] = 430;
    r.exposedLength[1] = 1.147f;
    r.embeddedDepth[1] = 1.581f;
    return r;
}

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
    const int waveTop = 580 * 4 / 12;
    EXPECT_GT(CountPixels(image, QRect(0, waveTop, 1035, 580 - waveTop), qRgb(255, 0, 0)), 500);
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

} // namespace
} // namespace tarvell::report

/*
 * Pins the page geometry to worked numbers: margins and block rectangles of a printed page, the
 * page count for a number of files, and the block slots of a picture page. The checks work on
 * rectangles and counts alone, with no drawing surface.
 */
#include "report/ReportLayout.h"

#include <gtest/gtest.h>

namespace tarvell::report {
namespace {

using gfx::Rect;

TEST(PageLayout, WorkedExampleOfTenBlocksOnA4At600Dpi) {
    // Margins are a fifteenth of the page: 4800 / 15 = 320 and 6600 / 15 = 440. A row takes (6160
    // - 440) / 5 = 1144 pixels, 50 of them gap, which leaves 1094.
    const PageLayout page = ComputePageLayout({4800, 6600}, 10);
    EXPECT_EQ(page.mx, 320);
    EXPECT_EQ(page.my, 440);
    EXPECT_EQ(page.right, 4480);
    EXPECT_EQ(page.bottom, 6160);
    const int rowTops[] = {440, 1584, 2728, 3872, 5016};
    ASSERT_EQ(page.blocks.size(), 10u);
    for (std::size_t row = 0; row < 5; ++row) {
        EXPECT_EQ(page.blocks[2 * row], (Rect{320, rowTops[row], 2375, rowTops[row] + 1094}));
        EXPECT_EQ(page.blocks[2 * row + 1], (Rect{2425, rowTops[row], 4480, rowTops[row] + 1094}));
    }
}

TEST(PageLayout, RowsFollowTheReportsPerPage) {
    for (int n : {4, 6, 8, 12, 14, 16}) {
        const PageLayout page = ComputePageLayout({4800, 6600}, n);
        ASSERT_EQ(page.blocks.size(), static_cast<std::size_t>(n)) << n;
        // Whole-number division drops the rest: 14 a page gives 5720 / 7 = 817, so blocks are 767
        // high.
        const int height = (6160 - 440) / (n / 2) - 50;
        EXPECT_EQ(page.blocks.back().top, 440 + (n / 2 - 1) * (height + 50)) << n;
        EXPECT_EQ(page.blocks.back().Height(), height) << n;
    }
}

TEST(PageCount, RoundsUpInSinglePrecision) {
    struct Case {
        std::size_t count;
        int perPage;
        int pages;
    };
    // No files make no page, and a full page does not start another.
    const Case cases[] = {{0, 10, 0},  {1, 10, 1},  {10, 10, 1},     {11, 10, 2},
                          {20, 10, 2}, {25, 10, 3}, {1, 4, 1},       {9, 4, 3},
                          {13, 6, 3},  {33, 16, 3}, {1000, 10, 100}, {1001, 16, 63}};
    for (const Case& c : cases)
        EXPECT_EQ(PageCount(c.count, c.perPage), c.pages) << c.count << " / " << c.perPage;
}

TEST(PicturePageSlots, TwoColumnsOfBlocksTenPixelsApart) {
    const auto ten = PicturePageSlots(10);
    ASSERT_EQ(ten.size(), 10u);
    EXPECT_EQ(ten[0], (Rect{0, 0, 1035, 580}));
    EXPECT_EQ(ten[1], (Rect{1045, 0, 2080, 580}));
    EXPECT_EQ(ten[2], (Rect{0, 590, 1035, 1170}));
    EXPECT_EQ(ten[9], (Rect{1045, 2360, 2080, 2940}));

    // Both slot sets end at 2940: 4 * 590 + 580 and 1475 + 1465.
    const auto four = PicturePageSlots(4);
    ASSERT_EQ(four.size(), 4u);
    EXPECT_EQ(four[0].Height(), 1465);
    EXPECT_EQ(four[3], (Rect{1045, 1475, 2080, 2940}));
}

} // namespace
} // namespace tarvell::report

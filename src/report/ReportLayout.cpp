/*
 * Works out how many pages a report takes and where its blocks go, in whole pixels. Both layouts
 * fill rows from the top, left block before right, and move down after the right one; fewer than
 * two blocks a page gives no slots.
 */
#include "report/ReportLayout.h"

namespace tarvell::report {

int PageCount(std::size_t count, int perPage) {
    if (perPage <= 0)
        return 0;
    // Single precision on purpose: the 0.99 term is what rounds up.
    const float pages = static_cast<float>(count) / static_cast<float>(perPage) + 0.99f;
    // 8 files at 4 a page give 2.99, so 2 pages; 9 give 3.24, so 3.
    return static_cast<int>(pages);
}

PageLayout ComputePageLayout(gfx::Size size, int perPage) {
    PageLayout page;
    page.mx = size.width / 15;
    page.my = size.height / 15;
    page.right = size.width - page.mx;
    page.bottom = size.height - page.my;
    const int rows = perPage / 2;
    if (rows <= 0)
        return page;
    const int b1 = (page.bottom - page.my) / rows + page.my - 50;
    // A 3000 x 4500 page of 8 has 3900 / 4 = 975 pixels a row: blocks 925 high, the next row at
    // 300 + 975 = 1275.
    const int rowHeight = b1 - page.my;
    const int mid = (page.right - page.mx) / 2 + page.mx;
    int top = page.my;
    for (int s = 1; s <= perPage; ++s) {
        if (s % 2 == 1) {
            page.blocks.push_back({page.mx, top, mid - 25, top + rowHeight});
        } else {
            page.blocks.push_back({mid + 25, top, page.right, top + rowHeight});
            top += rowHeight + 50;
        }
    }
    return page;
}

std::vector<gfx::Rect> PicturePageSlots(int perPage) {
    std::vector<gfx::Rect> rects;
    const int rows = perPage / 2;
    if (rows <= 0)
        return rects;
    const int rowHeight = kPicturePageHeight / rows;
    const int half = kPicturePageWidth / 2;
    int top = 0;
    for (int k = 1; k <= perPage; ++k) {
        const int bottom = top + rowHeight - 10;
        if (k % 2 == 1) {
            rects.push_back({0, top, half - 5, bottom});
        } else {
            rects.push_back({half + 5, top, kPicturePageWidth, bottom});
            top = bottom + 10;
        }
    }
    return rects;
}

} // namespace tarvell::report

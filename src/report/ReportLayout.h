#pragma once

#include "gfx/Surface.h"

#include <cstddef>
#include <vector>

namespace tarvell::report {

// Render modes: print sizes for printed and previewed pages, the larger sizes for pictures and
// the Word report.
constexpr int kPrintMode = 1;
constexpr int kPictureMode = 2;

// The page bitmap of batch pictures and the Word report.
constexpr int kPicturePageWidth = 2080;
constexpr int kPicturePageHeight = 2950;

// Pages a selection of `count` files takes at `perPage` a page: count / N + 0.99 in single
// precision, truncated (count / N rounded up for every allowed N; 0 files give 0 pages).
int PageCount(std::size_t count, int perPage);

// Margins and block slots of a printed page.
struct PageLayout {
    int mx = 0; // left and right margin
    int my = 0; // top and bottom margin
    int right = 0;
    int bottom = 0;
    std::vector<gfx::Rect> blocks; // block s (from 0) of the page, left column first in each row
};

// The printed page of `perPage` blocks on a surface of `size` pixels: margins of 1/15, rows of
// N/2 with a 50-pixel gap, two columns with a 50-pixel gutter; every division truncates.
PageLayout ComputePageLayout(gfx::Size size, int perPage);

// The block rectangles of a 2080 x 2950 picture page: rows of 2950 / (N / 2), each block 10
// pixels shorter than its row, columns 0..1035 and 1045..2080.
std::vector<gfx::Rect> PicturePageSlots(int perPage);

} // namespace tarvell::report

/*
 * Fits one line of text into a box by shrinking its font, and clips the text when shrinking is not
 * enough. DrawTextInBox measures the text at trial sizes on the surface itself,
 * LargestFittingTenths chooses among those sizes, and the caller's font is put back at the end.
 */
#include "gfx/TextFit.h"

#include <algorithm>

namespace tarvell::gfx {

int LargestFittingTenths(int normalTenths, int floorTenths,
                         const std::function<bool(int tenths)>& fits) {
    if (normalTenths <= floorTenths || fits(normalTenths))
        return normalTenths;
    if (!fits(floorTenths))
        return floorTenths;
    // The floor fits and the normal size does not: halve the range in between.
    int lo = floorTenths;
    int hi = normalTenths;
    // Throughout the loop lo fits and hi does not, so lo is the answer once they are neighbours.
    // From 72 and 120 the first trial is 96; if that fails, the next is 84.
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    return lo;
}

void DrawTextInBox(Surface& s, std::string_view text, const Rect& box,
                   const std::function<Point(Size extent)>& place) {
    const Font previous = s.GetFont();
    const auto inside = [&](Size extent) {
        const Point at = place(extent);
        return at.x >= box.left && at.y >= box.top &&
               static_cast<long long>(at.x) + extent.width <= box.right &&
               static_cast<long long>(at.y) + extent.height <= box.bottom;
    };
    Font font = previous;
    Size extent = s.GetTextExtent(text);
    // The default font has pointTenths 0 and so no size to scale; it goes straight to the clipped
    // case.
    if (!inside(extent) && previous.pointTenths > 0) {
        font.pointTenths = LargestFittingTenths(
            previous.pointTenths, std::max(BoxedTextFloorTenths(previous.pointTenths), 1),
            [&](int tenths) {
                s.SetFont({tenths, previous.face});
                return inside(s.GetTextExtent(text));
            });
        // The last trial may have been a size that failed, so the chosen one is set again before
        // measuring.
        s.SetFont(font);
        extent = s.GetTextExtent(text);
    }
    const Point at = place(extent);
    if (inside(extent)) {
        s.TextOut(at.x, at.y, text);
    } else {
        // DrawText clips at its rectangle, whose top-left is where the text starts.
        const Rect clip{std::max(at.x, box.left), std::max(at.y, box.top), box.right, box.bottom};
        if (clip.left < clip.right && clip.top < clip.bottom)
            s.DrawText(text, clip);
    }
    if (!(font == previous))
        s.SetFont(previous);
}

} // namespace tarvell::gfx

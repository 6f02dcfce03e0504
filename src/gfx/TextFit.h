#pragma once

#include "gfx/Surface.h"

#include <functional>
#include <string_view>

namespace tarvell::gfx {

// The largest size in tenths of a point that `fits`, searched from `normalTenths` down to
// `floorTenths`: `normalTenths` when it fits (or is not above the floor), the floor when even
// that does not fit. `fits` must not turn false as the size shrinks.
int LargestFittingTenths(int normalTenths, int floorTenths,
                         const std::function<bool(int tenths)>& fits);

// The smallest size a boxed text is shrunk to: three fifths of its font.
constexpr int BoxedTextFloorTenths(int pointTenths) {
    return pointTenths * 3 / 5;
}

// Draws one line of text inside `box` with its top-left where `place` puts a text of that
// size: in the current font when the placed text lies inside the box, else in the largest
// smaller size down to BoxedTextFloorTenths that does (TextOut), else at that floor clipped at
// the box, starting no further left or up than the box (DrawText). The current font is kept.
void DrawTextInBox(Surface& s, std::string_view text, const Rect& box,
                   const std::function<Point(Size extent)>& place);

} // namespace tarvell::gfx

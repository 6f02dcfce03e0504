#include "printing/DialogUnits.h"

#include <gtest/gtest.h>

namespace tarvell::printing {
namespace {

// Edges map to the nearest pixel, halves away from zero, as the platform's MulDiv rounds.
TEST(DialogUnits, MapsEdgesToTheNearestPixel) {
    struct Case {
        DialogUnits units;
        QRect dialogUnits;
        QRect pixels;
    };
    const Case cases[] = {
        {{7, 15}, {133, 218, 60, 10}, {233, 409, 105, 19}}, // 232.75, 408.75, 337.75, 427.5
        {{6, 13}, {2, 4, 2, 4}, {3, 7, 3, 6}},              // 3, 6.5, 6, 13
        {{8, 16}, {0, 0, 340, 263}, {0, 0, 680, 526}},
    };
    for (const Case& c : cases) {
        const QRect& r = c.dialogUnits;
        EXPECT_EQ(c.units.Map(r.x(), r.y(), r.width(), r.height()), c.pixels);
    }
    // Neighbours in dialog units stay neighbours in pixels.
    const DialogUnits units{7, 15};
    EXPECT_EQ(units.Map(39, 213, 43, 14).right() + 1, units.Map(82, 213, 2, 14).left());
}

} // namespace
} // namespace tarvell::printing

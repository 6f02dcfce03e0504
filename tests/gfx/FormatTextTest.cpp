/*
 * Checks how numbers become text for display. Lengths run through a shared table of odd stored
 * values, which three functions must agree on: the text, whether there is one, and what is shown
 * in its place. Fixed-point text is compared both with a written expectation and with snprintf.
 */
#include "gfx/FormatText.h"

#include "support/OddLengths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

namespace tarvell::gfx {
namespace {

TEST(LengthText, NotMeasuredAndSignedZeroLengths) {
    for (const test::OddLength& c : test::OddLengths()) {
        SCOPED_TRACE(c.name);
        // An entry without text stands for a length not measured: LengthText gives no value and
        // ShownLength a dash.
        EXPECT_EQ(LengthText(c.stored), c.text);
        EXPECT_EQ(IsMeasured(c.stored), c.text.has_value());
        EXPECT_EQ(ShownLength(c.stored), c.text.value_or("—"));
    }
}

// Apart from the sign of a zero the text is printf's, digit for digit.
TEST(FixedText, RoundsAsPrintfAndDropsOnlyTheMinusOfAZero) {
    // 0.0625 and -0.5 lie exactly between two results and go to the even digit, 0.062 and 0, while
    // -0.5000001 is past the middle and gives -1.
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {-0.0, 3, "0.000"},      {-0.0004, 3, "0.000"}, {-0.00049999, 3, "0.000"},
        {-0.0006, 3, "-0.001"},  {-0.004, 2, "0.00"},   {-0.4, 0, "0"},
        {-0.5, 0, "0"},          {-0.5000001, 0, "-1"}, {3999.6, 0, "4000"},
        {-12.5, 2, "-12.50"},    {0.0625, 3, "0.062"},  {-0.0625, 3, "-0.062"},
        {1e6, 3, "1000000.000"}, {-10.0, 3, "-10.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " at " << c.decimals);
        EXPECT_EQ(FixedText(c.value, c.decimals), c.text);
        char printed[64];
        std::snprintf(printed, sizeof printed, "%.*f", c.decimals, c.value);
        // Keeps the table honest: printf may differ from it only by a leading minus.
        EXPECT_TRUE(printed == std::string(c.text) || printed == "-" + std::string(c.text))
            << "printf: " << printed;
    }
    // The largest float has 39 digits before the point, so this covers long texts as well.
    const double largest = std::numeric_limits<float>::max();
    char printed[400];
    std::snprintf(printed, sizeof printed, "%.3f", largest);
    EXPECT_EQ(FixedText(largest, 3), printed);
    EXPECT_EQ(FixedText(-largest, 3), "-" + std::string(printed));
}

} // namespace
} // namespace tarvell::gfx

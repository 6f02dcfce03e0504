/*
 * Checks a first-order recursive low-pass filter against fixed integer sequences, then the routine
 * that puts one channel of a record through it into a work buffer. The filter state is the
 * previous 16-bit output itself, so truncation and wrap-around feed into the following samples.
 * Outputs are prefilled with marker values, so that a test can tell an entry left alone from one
 * written.
 */
#include "dsp/Filter.h"

#include "data/FileData.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace tarvell::dsp {
namespace {

using Samples = std::vector<std::int16_t>;

struct FilterCase {
    const char* name;
    std::int32_t cutoffHz;
    std::int32_t intervalUs;
    Samples input;
    Samples expected;
};

TEST(LowPassFilter, ProducesTheInstrumentSequences) {
    const FilterCase cases[] = {
        {"step settles one count short",
         8000,
         10,
         {0, 101, 101, 101, 101, 101, 101, 101, 101, 101, 101, 101},
         {0, 50, 75, 88, 94, 97, 99, 100, 100, 100, 100, 100}},
        {"alternating input",
         10000,
         10,
         {0, 1000, -1000, 1000, -1000, 0, 0},
         {0, 628, -394, 481, -449, -167, -62}},
        {"decay from the first sample", 1000, 20, {100, 0, 0, 0, 0, 0}, {100, 87, 76, 66, 57, 49}},
        // alpha = 2.512: rings, diverges, and the third output wraps (44565 - 65536).
        {"alpha above two wraps", 40000, 10, {0, 10000, 10000, 10000}, {0, 25120, -12861, -20971}},
        // alpha = 62.8: the first output is still the first input; the second is
        // -32768 * -61.8 = 2025062, whose low 16 bits read -6554.
        {"huge alpha", 1000000, 10, {-32768, 0}, {-32768, -6554}},
        // 32767 * 125600 is past the int32 range: the conversion gives INT32_MIN, low bits 0.
        {"past the int32 range", 2000000000, 10, {0, 32767, 0}, {0, 0, 0}},
    };
    // After the first, each output is the previous one plus alpha times (input - previous), cut
    // towards zero, with alpha = 6.28 * cut-off * interval. For 8000 Hz and 10 µs alpha is 0.5024:
    // 0.5024 * 101 = 50.7 gives 50, then 50 + 0.5024 * 51 = 75.6 gives 75. At 100 the remaining
    // step of 0.5 is cut off, so 101 is not reached.
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        Samples out(c.input.size(), 12345);
        LowPassFilter(c.input, out, c.cutoffHz, static_cast<std::int32_t>(c.input.size()),
                      c.intervalUs);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(LowPassFilter, WritesOnlyTheCountedSamples) {
    const Samples input{7, 100, 100, 100};
    struct {
        std::int32_t count;
        Samples expected;
    } const cases[] = {
        {2, {7, 53, -1, -1}},
        {1, {7, -1, -1, -1}},
        {0, {7, -1, -1, -1}},  // the first sample is still copied
        {-5, {7, -1, -1, -1}}, // likewise
    };
    // With count 2 the second output is 7 + 0.5024 * 93 = 53.7, cut to 53, and the markers after
    // it must survive.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Samples out(4, -1);
        LowPassFilter(input, out, 8000, c.count, 10);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(LowPassFilter, StaysInsideShortSpans) {
    const Samples input{0, 101, 101, 101};
    Samples out(3, -1);
    // A count of 1024 exceeds both spans, so the shorter one sets the end: three outputs here,
    // four inputs below.
    LowPassFilter(input, out, 8000, 1024, 10);
    EXPECT_EQ(out, (Samples{0, 50, 75}));
    Samples longOut(6, -1);
    LowPassFilter(input, longOut, 8000, 1024, 10);
    EXPECT_EQ(longOut, (Samples{0, 50, 75, 88, -1, -1}));
}

class FilterChannelToBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        record.sampleCount = 4;
        record.sampleInterval = 10;
        record.rawSamples[1].fill(555); // beyond sampleCount: must not show up
        const std::int16_t first[] = {0, 101, 101, 101};
        std::copy(std::begin(first), std::end(first), record.rawSamples[1].begin());
        buffer.fill(-7);
    }
    data::FileData record;
    std::array<std::int16_t, kWorkSamples> buffer{};
};

TEST_F(FilterChannelToBufferTest, FiltersOrCopiesAndZeroesTheRest) {
    struct {
        int channel;
        std::int32_t cutoffHz;
        std::array<std::int16_t, 4> head;
    } const cases[] = {
        {1, 8000, {0, 50, 75, 88}},   {1, 0, {0, 101, 101, 101}}, // no filtering: a copy
        {1, -50, {0, 101, 101, 101}}, {0, 8000, {0, 0, 0, 0}},    // another channel's samples
        {3, 8000, {0, 0, 0, 0}},                                  // no such channel
        {-1, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " cut-off " << c.cutoffHz);
        // Refilled for each case, since the previous one left zeros in the tail that would hide a
        // missing write.
        buffer.fill(-7);
        FilterChannelToBuffer(record, c.channel, c.cutoffHz, buffer);
        EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), buffer.begin()));
        EXPECT_TRUE(std::all_of(buffer.begin() + 4, buffer.end(), [](auto v) { return v == 0; }));
    }
}

TEST_F(FilterChannelToBufferTest, NeverGoesPastTheWorkBuffer) {
    record.sampleCount = 2048;
    // The count claims 2048 samples. Copying must still deliver sample 1023, and the filtered run
    // below must reach that entry too.
    FilterChannelToBuffer(record, 1, 0, buffer);
    EXPECT_EQ(buffer[1023], 555);
    FilterChannelToBuffer(record, 1, 8000, buffer);
    EXPECT_EQ(buffer[3], 88);
    EXPECT_NE(buffer[1023], 0);
}

} // namespace
} // namespace tarvell::dsp

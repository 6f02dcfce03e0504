/*
 * Tests the spectrum routine that replaces a block of samples by display values and returns the
 * peak frequency and bin width. Hand-computed cases fix the transform length, the peak choice, the
 * padding and the refusals; a double-precision DFT then checks the amplitudes, and a float
 * reference checks the finished output bit for bit. Since the transform overwrites its buffer,
 * tests that need the input again copy it first. Random inputs come from fixed seeds, so repeated
 * runs of one build see the same data.
 */
#include "dsp/Spectrum.h"

#include "AllocationCount.h"
#include "ReferenceSpectrum.h"
#include "dsp/SpectrumDetail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

namespace tarvell::dsp {
namespace {

using Samples = std::vector<std::int16_t>;

// The wave makes bin cycles in length samples, so a whole number falls on one spectrum line and a
// fraction spreads over many. count is separate, to build blocks shorter or longer than the
// transform.
Samples Sinusoid(int count, int length, double bin, double amplitude, double offset = 0.0) {
    Samples out(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        out[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(
            std::lround(offset + amplitude * std::sin(2.0 * std::numbers::pi * bin * k / length)));
    return out;
}

// The result stays within 256 to 4096: by the exponent alone 100 would give 64 and 100000 would
// give 65536. Zero and negative counts take the smallest length.
TEST(SpectrumLength, FollowsTheExponentRule) {
    const std::pair<std::int32_t, int> cases[] = {
        {1024, 1024}, {512, 512},   {1000, 1024}, {950, 512},     {100, 256}, {1, 256},  {955, 512},
        {956, 1024},  {2048, 2048}, {4096, 4096}, {100000, 4096}, {0, 256},   {-5, 256},
    };
    for (const auto& [n, length] : cases)
        EXPECT_EQ(SpectrumLength(n), length) << "n = " << n;
}

TEST(ComputeSpectrum, SinusoidOnBin41) {
    Samples buffer = Sinusoid(1024, 1024, 41, 1000);
    const SpectrumPair pair = ComputeSpectrum(buffer, 1024, 10.0f);
    // 1000000 / 1024 / 10 = 97.65625 Hz per bin, and 41 times that is 4003.90625; both are exact
    // in float.
    EXPECT_EQ(pair.resolutionHz, 97.65625f);
    EXPECT_EQ(pair.peakHz, 4003.90625f);
    EXPECT_EQ(buffer[41], 16384);
    EXPECT_EQ(*std::max_element(buffer.begin(), buffer.end()), 16384);
    EXPECT_EQ(std::count(buffer.begin(), buffer.begin() + 512, 16384), 1);
}

TEST(ComputeSpectrum, PeakBin) {
    Samples impulse(1024, 0);
    impulse[0] = 1000;
    Samples alternating(1024);
    for (std::size_t k = 0; k < alternating.size(); ++k)
        alternating[k] = static_cast<std::int16_t>(k % 2 == 0 ? 300 : -300);
    struct {
        const char* name;
        Samples input;
        float peakHz;
        std::int16_t peakDisplay;
    } const cases[] = {
        {"constant component largest", Sinusoid(1024, 1024, 41, 100, 500), 0.0f, 16384},
        // Every bin above 0 has the same amplitude: the first of them wins.
        {"equal maxima", impulse, 97.65625f, 16384},
        // All energy sits in bin L/2, which takes no part: every shown bin is zero.
        {"only bin L/2", alternating, 0.0f, -16383},
    };
    // The offset 500 gives amplitude 2 * 500 = 1000 at bin 0, which has no mirror; the sine of 100
    // gives about 141 at bin 41. For the impulse the mirror's power makes the bins above 0 larger
    // than bin 0 by the factor sqrt(2), so bin 1 is the peak.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Samples buffer = c.input;
        EXPECT_EQ(ComputeSpectrum(buffer, 1024, 10.0f).peakHz, c.peakHz);
        const auto peakBin = static_cast<std::size_t>(c.peakHz / 97.65625f);
        EXPECT_EQ(buffer[peakBin], c.peakDisplay);
    }
}

TEST(ComputeSpectrum, ZeroSignalShowsZeroAmplitudeEverywhere) {
    // Transform lengths 1024, 512, 1024 and 256 at 10 µs.
    for (const auto& [n, resolutionHz] : {std::pair{1024, 97.65625f}, std::pair{512, 195.3125f},
                                          std::pair{1000, 97.65625f}, std::pair{100, 390.625f}}) {
        SCOPED_TRACE(n);
        Samples buffer(1024, 0); // room for the longest transform here
        const SpectrumPair pair = ComputeSpectrum(buffer, n, 10.0f);
        EXPECT_EQ(pair.peakHz, 0.0f);
        EXPECT_EQ(pair.resolutionHz, resolutionHz);
        // Checked up to n because only those entries are halved: after a padded transform the ones
        // beyond hold 32767.
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + n,
                                [](std::int16_t v) { return v == -16383; }));
    }
}

TEST(ComputeSpectrum, Resolution) {
    struct {
        std::int32_t n;
        float intervalUs;
        float resolutionHz;
    } const cases[] = {
        {1024, 10.0f, 97.65625f}, {512, 10.0f, 195.3125f}, {1000, 4.0f, 244.140625f},
        {950, 8.0f, 244.140625f}, {100, 10.0f, 390.625f},
    };
    // Hz per bin is 1000000 / (L * interval), so 1000 samples at 4 µs (L = 1024) and 950 at 8 µs
    // (L = 512) come out equal.
    for (const auto& c : cases) {
        Samples buffer = Sinusoid(std::max(c.n, 256), 256, 3, 50);
        EXPECT_EQ(ComputeSpectrum(buffer, c.n, c.intervalUs).resolutionHz, c.resolutionHz)
            << "n = " << c.n;
    }
}

TEST(ComputeSpectrum, RepeatsTheLastBinToTheEndOfTheBlock) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-2000, 2000);

    Samples full(1024);
    for (auto& v : full)
        v = static_cast<std::int16_t>(noise(random));
    ComputeSpectrum(full, 1024, 10.0f);
    EXPECT_TRUE(
        std::all_of(full.begin() + 512, full.end(), [&](auto v) { return v == full[511]; }));

    // n = 1000: 1000..1023 lie past the samples, so they keep the value before halving.
    Samples padded(full.begin(), full.end());
    for (auto& v : padded)
        v = static_cast<std::int16_t>(noise(random));
    ComputeSpectrum(padded, 1000, 10.0f);
    EXPECT_TRUE(std::all_of(padded.begin() + 512, padded.begin() + 1000,
                            [&](auto v) { return v == padded[511]; }));
    // An entry v past n was not halved, so -(v / 2) must give the halved value stored at 511, with
    // the same integer division.
    EXPECT_TRUE(std::all_of(padded.begin() + 1000, padded.end(),
                            [&](auto v) { return v == padded[1000] && -(v / 2) == padded[511]; }));
}

TEST(ComputeSpectrum, UsesOnlyTheSamplesOfItsBlock) {
    struct {
        std::int32_t n;
        std::size_t size;
        std::size_t ignoredFrom; // samples from here on must not matter
    } const cases[] = {{1000, 1024, 1000}, {950, 950, 512}, {100, 256, 100}};
    // For n = 950 the transform is 512 long, so samples from 512 on are already unused; for 1000
    // and 100 the zero padding starts at n.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        Samples a = Sinusoid(static_cast<int>(c.size), 64, 5, 3000);
        Samples b = a;
        std::fill(b.begin() + static_cast<std::ptrdiff_t>(c.ignoredFrom), b.end(), 9999);
        const SpectrumPair pa = ComputeSpectrum(a, c.n, 10.0f);
        const SpectrumPair pb = ComputeSpectrum(b, c.n, 10.0f);
        EXPECT_EQ(pa.peakHz, pb.peakHz);
        // Compare the shown bins only: with n = 950 the entries from 512 on derive from the
        // samples themselves, which were made to differ.
        const auto half = static_cast<std::ptrdiff_t>(SpectrumLength(c.n) / 2);
        EXPECT_TRUE(std::equal(a.begin(), a.begin() + half, b.begin()));
    }
}

TEST(SpectrumAmplitudes, ScalesByTheSampleCountOfTheBlock) {
    // A constant c has amplitude |sum| * s = 2c at bin 0 whether the block is full (s = 2 / L)
    // or zero-padded (s = 2 / n); the wrong divisor shows at once.
    for (const auto& [n, length] :
         {std::pair{1024, 1024}, std::pair{1000, 1024}, std::pair{950, 512}, std::pair{512, 512},
          std::pair{100, 256}}) {
        SCOPED_TRACE(n);
        const Samples samples(static_cast<std::size_t>(n), 100);
        std::vector<float> amp(static_cast<std::size_t>(length / 2));
        // For n = 1000, 100000 * 2 / 1000 = 200; dividing by L instead would give 195.3. samples
        // holds just n entries, without room for padding.
        ASSERT_EQ(SpectrumAmplitudes(samples, n, amp), length);
        EXPECT_FLOAT_EQ(amp[0], 200.0f);
    }
}

TEST(SpectrumAmplitudes, AgreesWithADirectTransform) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> noise(-32768, 32767);
    for (const int n : {1024, 1000, 950, 512, 100, 4096}) {
        SCOPED_TRACE(n);
        const int length = SpectrumLength(n);
        Samples samples = Sinusoid(n, length, 37.3, 8000);
        for (auto& v : samples)
            v = static_cast<std::int16_t>(std::clamp(v + noise(random) / 4, -32768, 32767));
        std::vector<float> amp(static_cast<std::size_t>(length / 2));
        ASSERT_EQ(SpectrumAmplitudes(samples, n, amp), length);
        const std::vector<double> expected = test::DftAmplitudes(samples, n, length);
        const double peak = *std::max_element(expected.begin(), expected.end());
        // The tolerance follows the largest bin, because float rounding errors from strong bins
        // reach the weak ones too; a bound relative to each bin would be too tight near zero.
        for (std::size_t k = 0; k < expected.size(); ++k)
            ASSERT_NEAR(amp[k], expected[k], 2e-6 * peak) << "bin " << k;
    }
}

TEST(ComputeSpectrum, NeverAllocates) {
    Samples buffer = Sinusoid(4096, 1024, 41, 1000);
    ComputeSpectrum(buffer, 1024, 10.0f); // first use of a length builds its fixed tables
    for (const int n : {1024, 512, 1000, 100, 1, 4096}) {
        // Read right before the call, so that allocations by the test itself stay out of the
        // difference. The counter belongs to this thread and covers global operator new.
        const std::size_t before = test::AllocationsSoFar();
        ComputeSpectrum(buffer, n, 10.0f);
        EXPECT_EQ(test::AllocationsSoFar(), before) << "n = " << n;
    }
}

TEST(ComputeSpectrum, RefusesWhatItCannotComputeSafely) {
    // The resolution still follows the transform length: 256 for 100 and below, 2048 for 2000.
    struct {
        std::int32_t n;
        std::size_t size;
        float resolutionHz;
    } const cases[] = {{0, 1024, 390.625f},
                       {-3, 1024, 390.625f},
                       {1024, 1023, 97.65625f},
                       {100, 255, 390.625f},
                       {2000, 1999, 48.828125f}};
    // A block is refused when n is not positive or the buffer is shorter than n or than L, as 255
    // is for L = 256. The buffer must then keep its 77s and the peak must read 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " size " << c.size);
        Samples buffer(c.size, 77);
        const SpectrumPair pair = ComputeSpectrum(buffer, c.n, 10.0f);
        EXPECT_EQ(pair.peakHz, 0.0f);
        EXPECT_EQ(pair.resolutionHz, c.resolutionHz);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](auto v) { return v == 77; }));
        std::vector<float> amp(2048);
        // At most 10 samples are passed, fewer than each positive n here, while amp has room for
        // the longest transform, so the 0 is not due to the output size.
        EXPECT_EQ(SpectrumAmplitudes(std::span(buffer).first(std::min<std::size_t>(c.size, 10)),
                                     c.n, amp),
                  0);
    }
}

// Inputs of many shapes, from silence to full-scale noise, for the bit-for-bit comparison.
std::vector<std::function<std::int16_t(int, std::mt19937&)>> Generators() {
    using Random = std::mt19937;
    // Each generator takes the sample index and the shared random engine. How many numbers one
    // draws shifts what later inputs get, so adding or reordering entries changes the test data.
    return {
        [](int, Random& r) { return static_cast<std::int16_t>(r()); },
        [](int, Random& r) { return static_cast<std::int16_t>(static_cast<int>(r() % 7) - 3); },
        [](int k, Random& r) {
            return static_cast<std::int16_t>(
                std::lround(12000 * std::sin(0.0731 * k) + static_cast<int>(r() % 401) - 200));
        },
        [](int k, Random& r) {
            // A struck post: impact, then reflections every 2L/V with decay and alternating
            // sign, plus noise.
            const int period = 180;
            // The pulse is centred on phase 10 and odd reflections are inverted at 0.7: at k =
            // 190, 20000 * -0.7 * exp(-0.475) is about -8700, give or take 30 of noise.
            const double phase = k % period;
            const double decay = std::exp(-k / 400.0);
            const double sign = (k / period) % 2 == 0 ? 1.0 : -0.7;
            const double pulse = std::exp(-(phase - 10) * (phase - 10) / 30.0);
            return static_cast<std::int16_t>(
                std::lround(20000 * sign * decay * pulse + static_cast<int>(r() % 61) - 30));
        },
        [](int, Random& r) { return static_cast<std::int16_t>(r() % 50 == 0 ? r() : 0); },
        [](int k, Random&) { return static_cast<std::int16_t>(k % 2 == 0 ? 32767 : -32768); },
        [](int, Random&) { return std::int16_t{-1234}; },
        [](int k, Random&) { return static_cast<std::int16_t>(k == 0 ? 1 : 0); },
    };
}

TEST(ComputeSpectrum, BitIdenticalToTheStepByStepComputation) {
    using detail::TransformPath;
    // The portable path is always compared; AVX2 joins only where it is available, so a pass
    // elsewhere says nothing about that path.
    std::vector<TransformPath> paths{TransformPath::Portable};
    if (detail::PathAvailable(TransformPath::Avx2))
        paths.push_back(TransformPath::Avx2);

    std::mt19937 random(2024);
    const auto generators = Generators();
    const int counts[] = {1024, 512, 1000, 950, 100, 1, 2, 255, 256, 2048, 4096, 5000};
    const float intervals[] = {10.0f, 4.0f, 7.5f};
    for (const int n : counts) {
        for (std::size_t g = 0; g < generators.size(); ++g) {
            for (int round = 0; round < 6; ++round) {
                // Padding writes up to L and the block itself reaches n, so both must fit: 1000
                // needs 1024 entries, 5000 with L = 4096 needs 5000.
                const std::size_t size = static_cast<std::size_t>(std::max(n, SpectrumLength(n)));
                Samples input(size);
                for (std::size_t k = 0; k < size; ++k)
                    input[k] = generators[g](static_cast<int>(k), random);
                const float interval = intervals[static_cast<std::size_t>(round) % 3];

                Samples expected = input;
                const SpectrumPair want = test::ReferenceSpectrum(expected, n, interval);
                for (const TransformPath path : paths) {
                    SCOPED_TRACE(testing::Message() << "n " << n << " shape " << g << " round "
                                                    << round << " path " << int(path));
                    Samples actual = input;
                    const SpectrumPair got = detail::ComputeSpectrumOn(path, actual, n, interval);
                    // Compared as bit patterns because == on floats would take 0.0 and -0.0 as
                    // equal.
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(got.peakHz),
                              std::bit_cast<std::uint32_t>(want.peakHz));
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(got.resolutionHz),
                              std::bit_cast<std::uint32_t>(want.resolutionHz));
                    ASSERT_EQ(actual, expected);
                }
            }
        }
    }
}

TEST(SampleMaxMin, ScanFromTheFirstEntry) {
    const Samples values{5, -3, 9, 9, -20, 40};
    struct {
        std::int32_t n;
        float max;
        float min;
    } const cases[] = {
        {6, 40.0f, -20.0f}, {4, 9.0f, -3.0f}, {1, 5.0f, 5.0f},
        {0, 5.0f, 5.0f},    {-2, 5.0f, 5.0f}, {100, 40.0f, -20.0f}, // limited to the span
    };
    // For n of 0 or less the first entry, 5, still comes back; an empty span has no first entry
    // and gives 0.
    for (const auto& c : cases) {
        EXPECT_EQ(SampleMax(values, c.n), c.max) << "n = " << c.n;
        EXPECT_EQ(SampleMin(values, c.n), c.min) << "n = " << c.n;
    }
    EXPECT_EQ(SampleMax({}, 3), 0.0f);
    EXPECT_EQ(SampleMin({}, 3), 0.0f);
}

} // namespace
} // namespace tarvell::dsp

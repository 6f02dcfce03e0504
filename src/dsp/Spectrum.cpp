#include "dsp/Spectrum.h"

#include "dsp/Truncate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <numbers>
#include <utility>

namespace tarvell::dsp {
namespace {

constexpr int kMinExponent = 8;
constexpr int kMaxExponent = 12;

int SpectrumExponent(std::int32_t n) {
    if (n < 1)
        return kMinExponent;
    // ln(n) rounded to float; the division by ln 2 and the 0.1 offset in double.
    const float lnN = static_cast<float>(std::log(static_cast<double>(n)));
    const int e = static_cast<int>(static_cast<double>(lnN) / std::log(2.0) + 0.1);
    return std::clamp(e, kMinExponent, kMaxExponent);
}

// Entry d of the twiddle table of an L-point transform: cos(theta) - i sin(theta) with
// theta = d * (2 pi / L). The angle step 2 pi / L is rounded to float (L is a power of two, so
// it makes no difference whether the quotient itself is taken in single or double precision),
// the product d * step is a single-precision multiplication, and cos and sin are evaluated in
// double on that float angle and stored as floats.
std::pair<float, float> Twiddle(int d, int length) {
    const float step = static_cast<float>(2.0 * std::numbers::pi / length);
    const float theta = static_cast<float>(d) * step;
    const double angle = static_cast<double>(theta);
    return {static_cast<float>(std::cos(angle)), static_cast<float>(-std::sin(angle))};
}

// Read-only tables of one transform length, built on first use.
template <int E> struct Plan {
    static constexpr int kLength = 1 << E;

    // The bit-reversal permutation fills positions 4b..4b+3 from the input indices
    // blockSource[b] + {0, L/2, L/4, 3L/4}.
    std::array<std::uint16_t, kLength / 4> blockSource{};
    // w[L/4], the one twiddle of the second stage that is not w[0].
    float secondRe = 0.0f;
    float secondIm = 0.0f;
    // From the third stage on, the twiddles of the stage with half-span m are stored in
    // order of offset q (w[q * L / (2m)], q < m) at index m - 4.
    alignas(64) std::array<float, kLength> stageRe{};
    alignas(64) std::array<float, kLength> stageIm{};

    Plan() {
        for (int b = 0; b < kLength / 4; ++b) {
            int reversed = 0;
            for (int bit = 0; bit < E - 2; ++bit)
                reversed |= ((b >> bit) & 1) << (E - 3 - bit);
            blockSource[static_cast<std::size_t>(b)] = static_cast<std::uint16_t>(reversed);
        }
        const auto [quarterRe, quarterIm] = Twiddle(kLength / 4, kLength);
        secondRe = quarterRe;
        secondIm = quarterIm;
        for (int m = 4; m < kLength; m *= 2) {
            for (int q = 0; q < m; ++q) {
                const auto [re, im] = Twiddle(q * kLength / (2 * m), kLength);
                stageRe[static_cast<std::size_t>(m - 4 + q)] = re;
                stageIm[static_cast<std::size_t>(m - 4 + q)] = im;
            }
        }
    }
};

template <int E> const Plan<E>& PlanFor() {
    static const Plan<E> plan;
    return plan;
}

// Four floats operated on lane by lane; every lane performs the same IEEE operation as the
// scalar code would, so vectorising changes no bit.
using Float4 = float __attribute__((vector_size(16)));
using Short4 = std::int16_t __attribute__((vector_size(8)));
using Short8 = std::int16_t __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

inline Float4 Load(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store(float* p, Float4 v) {
    std::memcpy(p, &v, sizeof v);
}

// Four samples widened to float. Each sample is doubled into a 32-bit lane and shifted down,
// which sign-extends it with two plain vector instructions.
inline Float4 LoadSamples(const std::int16_t* p) {
    Short4 v;
    std::memcpy(&v, p, sizeof v);
    const Short8 twice = __builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3);
    return __builtin_convertvector(std::bit_cast<Int4>(twice) >> 16, Float4);
}

// t = w * b as a complex product in single precision.
struct Complex4 {
    Float4 re;
    Float4 im;
};

inline Complex4 Multiply(Float4 wRe, Float4 wIm, Float4 bRe, Float4 bIm) {
    return {wRe * bRe - wIm * bIm, wRe * bIm + wIm * bRe};
}

// One stage of radix-2 butterflies with half-span m (a multiple of 4), offsets innermost.
// Butterflies of a stage touch disjoint elements, so their order does not change the results.
// Offset 0 is multiplied by w[0] = (1, -0), which changes nothing but the sign of a zero.
void ButterflyStage(float* re, float* im, const float* wRe, const float* wIm, int length, int m) {
    for (int g = 0; g < length; g += 2 * m) {
        for (int q = 0; q < m; q += 4) {
            const int a = g + q;
            const int b = g + m + q;
            const Complex4 t = Multiply(Load(wRe + q), Load(wIm + q), Load(re + b), Load(im + b));
            const Float4 xRe = Load(re + a);
            const Float4 xIm = Load(im + a);
            Store(re + b, xRe - t.re);
            Store(im + b, xIm - t.im);
            Store(re + a, xRe + t.re);
            Store(im + a, xIm + t.im);
        }
    }
}

// Two stages in one pass (half-spans m and 2m, m a multiple of 4) over blocks of 4m elements:
// the same butterflies as ButterflyStage twice, with the values between the stages kept in
// registers. `w1` holds the twiddles of stage m, `w2` those of stage 2m.
void ButterflyStagePair(float* re, float* im, const float* w1Re, const float* w1Im,
                        const float* w2Re, const float* w2Im, int length, int m) {
    for (int g = 0; g < length; g += 4 * m) {
        for (int q = 0; q < m; q += 4) {
            const int i0 = g + q;
            const int i1 = i0 + m;
            const int i2 = i1 + m;
            const int i3 = i2 + m;
            // Stage m: (0, 1) and (2, 3), both with w1[q].
            const Float4 uRe = Load(w1Re + q);
            const Float4 uIm = Load(w1Im + q);
            Complex4 t = Multiply(uRe, uIm, Load(re + i1), Load(im + i1));
            Float4 aRe = Load(re + i0);
            Float4 aIm = Load(im + i0);
            const Float4 x1Re = aRe - t.re;
            const Float4 x1Im = aIm - t.im;
            const Float4 x0Re = aRe + t.re;
            const Float4 x0Im = aIm + t.im;
            t = Multiply(uRe, uIm, Load(re + i3), Load(im + i3));
            aRe = Load(re + i2);
            aIm = Load(im + i2);
            const Float4 x3Re = aRe - t.re;
            const Float4 x3Im = aIm - t.im;
            const Float4 x2Re = aRe + t.re;
            const Float4 x2Im = aIm + t.im;
            // Stage 2m: (0, 2) with w2[q] and (1, 3) with w2[q + m].
            t = Multiply(Load(w2Re + q), Load(w2Im + q), x2Re, x2Im);
            Store(re + i2, x0Re - t.re);
            Store(im + i2, x0Im - t.im);
            Store(re + i0, x0Re + t.re);
            Store(im + i0, x0Im + t.im);
            t = Multiply(Load(w2Re + q + m), Load(w2Im + q + m), x3Re, x3Im);
            Store(re + i3, x1Re - t.re);
            Store(im + i3, x1Im - t.im);
            Store(re + i1, x1Re + t.re);
            Store(im + i1, x1Im + t.im);
        }
    }
}

// Rows of a 4 x 4 block become columns.
inline void Transpose(Float4& a, Float4& b, Float4& c, Float4& d) {
    const Float4 ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Float4 ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Float4 cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Float4 cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

// Forward FFT of the first min(n, L) samples (zero-padded to L) and the one-sided amplitude
// of bins 0..L/2-1 into amp, scaled by s.
//
// Signed zeros: skipping the multiplications by the known-zero imaginary parts of the first
// two stages, and multiplying offset 0 by w[0], can only change the sign of zero values. No
// later operation turns the sign of a zero into a different magnitude, and the amplitudes are
// square roots of sums of squares, so the output is bit for bit the same.
template <int E> void Amplitudes(const std::int16_t* samples, std::int32_t n, float s, float* amp) {
    constexpr int L = 1 << E;
    const Plan<E>& plan = PlanFor<E>();

    alignas(64) std::array<float, L> re;
    alignas(64) std::array<float, L> im;
    alignas(64) std::array<std::int16_t, L> padded;
    const std::int16_t* x = samples;
    if (n < L) {
        std::copy_n(samples, n, padded.begin());
        std::fill(padded.begin() + n, padded.end(), std::int16_t{0});
        x = padded.data();
    }

    // Bit reversal with the first two stages (half-spans 1 and 2) on real inputs. Input index
    // r (and r + L/4, r + L/2, r + 3L/4) feeds the block of four at 4 * blockSource[r]; four
    // consecutive r are done side by side and transposed into their blocks.
    const Float4 cRe = Float4{} + plan.secondRe;
    const Float4 cIm = Float4{} + plan.secondIm;
    const Float4 zero{};
    for (int r = 0; r < L / 4; r += 4) {
        const Float4 x0 = LoadSamples(x + r);
        const Float4 x1 = LoadSamples(x + r + L / 2);
        const Float4 x2 = LoadSamples(x + r + L / 4);
        const Float4 x3 = LoadSamples(x + r + 3 * L / 4);
        const Float4 a0 = x0 + x1;
        const Float4 a1 = x0 - x1;
        const Float4 a2 = x2 + x3;
        const Float4 a3 = x2 - x3;
        const Float4 tRe = cRe * a3;
        const Float4 tIm = cIm * a3;
        Float4 o0 = a0 + a2;
        Float4 o1 = a1 + tRe;
        Float4 o2 = a0 - a2;
        Float4 o3 = a1 - tRe;
        Transpose(o0, o1, o2, o3);
        Float4 z0 = zero;
        Float4 z1 = tIm;
        Float4 z2 = zero;
        Float4 z3 = -tIm;
        Transpose(z0, z1, z2, z3);
        const Float4 rows[4][2] = {{o0, z0}, {o1, z1}, {o2, z2}, {o3, z3}};
        for (int lane = 0; lane < 4; ++lane) {
            const int g = 4 * plan.blockSource[static_cast<std::size_t>(r + lane)];
            Store(re.data() + g, rows[lane][0]);
            Store(im.data() + g, rows[lane][1]);
        }
    }

    int m = 4;
    for (; 4 * m <= L; m *= 4)
        ButterflyStagePair(re.data(), im.data(), plan.stageRe.data() + (m - 4),
                           plan.stageIm.data() + (m - 4), plan.stageRe.data() + (2 * m - 4),
                           plan.stageIm.data() + (2 * m - 4), L, m);
    if (m < L)
        ButterflyStage(re.data(), im.data(), plan.stageRe.data() + (m - 4),
                       plan.stageIm.data() + (m - 4), L, m);

    // Squares and sums in float, the root in double rounded to float, the scale in float.
    amp[0] = static_cast<float>(std::sqrt(static_cast<double>(re[0] * re[0] + im[0] * im[0]))) * s;
    for (std::size_t k = 1; k < L / 2; ++k) {
        const float sum =
            im[k] * im[k] + re[k] * re[k] + re[L - k] * re[L - k] + im[L - k] * im[L - k];
        amp[k] = static_cast<float>(std::sqrt(static_cast<double>(sum))) * s;
    }
}

// Index of the first largest of `count` amplitudes (count a multiple of 16). Amplitudes are
// never negative or NaN, so their absolute values are the values themselves and the largest
// value is the same whichever way the lanes are compared.
int FirstLargest(const float* amp, int count) {
    Float4 best[4] = {Load(amp), Load(amp + 4), Load(amp + 8), Load(amp + 12)};
    for (int k = 16; k < count; k += 16) {
        for (int i = 0; i < 4; ++i) {
            const Float4 a = Load(amp + k + 4 * i);
            best[i] = a > best[i] ? a : best[i];
        }
    }
    float largest = best[0][0];
    for (const Float4& b : best)
        for (int lane = 0; lane < 4; ++lane)
            largest = std::max(largest, b[lane]);
    int k = 0;
    while (amp[k] != largest)
        ++k;
    return k;
}

} // namespace

int SpectrumLength(std::int32_t n) {
    return 1 << SpectrumExponent(n);
}

int SpectrumAmplitudes(std::span<const std::int16_t> samples, std::int32_t n,
                       std::span<float> amplitudes) {
    const int e = SpectrumExponent(n);
    const int length = 1 << e;
    if (n < 1 || samples.size() < static_cast<std::size_t>(std::min(n, length)) ||
        amplitudes.size() < static_cast<std::size_t>(length / 2))
        return 0;

    // 2 / L when the block is full, 2 / n when it is zero-padded; in double, rounded to float.
    const float s = static_cast<float>(2.0 / (n >= length ? length : n));
    switch (e) {
    case 8:
        Amplitudes<8>(samples.data(), n, s, amplitudes.data());
        break;
    case 9:
        Amplitudes<9>(samples.data(), n, s, amplitudes.data());
        break;
    case 10:
        Amplitudes<10>(samples.data(), n, s, amplitudes.data());
        break;
    case 11:
        Amplitudes<11>(samples.data(), n, s, amplitudes.data());
        break;
    default:
        Amplitudes<12>(samples.data(), n, s, amplitudes.data());
        break;
    }
    return length;
}

SpectrumPair ComputeSpectrum(std::span<std::int16_t> buffer, std::int32_t n, float intervalUs) {
    const int length = SpectrumLength(n);
    const int half = length / 2;
    SpectrumPair pair;
    pair.resolutionHz = static_cast<float>((1000000.0 / length) / static_cast<double>(intervalUs));
    if (n < 1 || buffer.size() < static_cast<std::size_t>(std::max(length, n)))
        return pair;

    alignas(64) std::array<float, kMaxSpectrumLength / 2> amp;
    SpectrumAmplitudes(buffer, n, amp);

    // The first of equal maxima wins; bin L/2 takes no part.
    const int peakBin = FirstLargest(amp.data(), half);
    float peak = amp[static_cast<std::size_t>(peakBin)];
    pair.peakHz = static_cast<float>(peakBin) * pair.resolutionHz;

    if (peak == 0.0f)
        peak = 1.0f;
    float unit = static_cast<float>(static_cast<double>(peak) / 65535.0);
    // Only a peak below about 1e-40 could round the unit to zero; keep the quotient finite.
    if (unit == 0.0f)
        unit = std::numeric_limits<float>::denorm_min();

    // Zero amplitude encodes as 32767, the peak as -32768: quotient in float, offset in double.
    // As amp[j] <= peak and unit is peak / 65535 (at worst half that, for a subnormal unit),
    // the quotient lies in 0..131070 and the truncation is always in range.
    const auto encode = [unit](float a) {
        const float q = a / unit;
        const auto v = static_cast<std::int32_t>(static_cast<double>(q) - 32767.0);
        return static_cast<std::int16_t>(-v);
    };
    // Then every entry below n is halved and negated into -16383 (zero amplitude) .. 16384
    // (peak); the entries from L/2 to L-1 repeat entry L/2-1 as it was before the halving.
    const auto halve = [](std::int16_t v) { return static_cast<std::int16_t>(-(v / 2)); };
    std::int16_t* out = buffer.data();
    const int shown = std::min(n, half);
    for (int j = 0; j < shown; ++j)
        out[j] = halve(encode(amp[static_cast<std::size_t>(j)]));
    for (int j = shown; j < half; ++j)
        out[j] = encode(amp[static_cast<std::size_t>(j)]);
    const std::int16_t last = encode(amp[static_cast<std::size_t>(half - 1)]);
    const int repeatedShown = std::clamp(n, half, length);
    std::fill(out + half, out + repeatedShown, halve(last));
    std::fill(out + repeatedShown, out + length, last);
    for (int j = length; j < n; ++j)
        out[j] = halve(out[j]);
    // The last shown entry repeats the one before it; with a single sample there is none.
    if (n >= 2)
        buffer[static_cast<std::size_t>(n - 1)] = buffer[static_cast<std::size_t>(n - 2)];
    return pair;
}

float SampleMax(std::span<const std::int16_t> values, std::int32_t n) {
    if (values.empty())
        return 0.0f;
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(n, 1)), values.size());
    float best = values[0];
    for (std::size_t i = 1; i < count; ++i)
        if (static_cast<float>(values[i]) > best)
            best = values[i];
    return best;
}

float SampleMin(std::span<const std::int16_t> values, std::int32_t n) {
    if (values.empty())
        return 0.0f;
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(n, 1)), values.size());
    float best = values[0];
    for (std::size_t i = 1; i < count; ++i)
        if (static_cast<float>(values[i]) < best)
            best = values[i];
    return best;
}

} // namespace tarvell::dsp

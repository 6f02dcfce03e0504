#include "dsp/Spectrum.h"

#include "dsp/SpectrumDetail.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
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

// Vectors of floats operated on lane by lane; every lane performs the same IEEE operation as
// the scalar code would, so vectorising changes no bit. Float4 runs on every x86-64 processor
// (SSE2); Float8 is used only inside functions compiled for AVX2.
using Float4 = float __attribute__((vector_size(16)));
using Float8 = float __attribute__((vector_size(32)));
using Short4 = std::int16_t __attribute__((vector_size(8)));
using Short8 = std::int16_t __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

// Eight-lane vectors are passed only between always-inlined kernels inside AVX2 functions, so
// the calling-convention difference the compiler warns about never applies. Keep it so: a
// helper that takes or returns a vector by value must be a kernel, never a lambda or a plain
// function, or the AVX2 caller and the helper disagree on where the vector is passed.
#pragma GCC diagnostic ignored "-Wpsabi"

template <class V> constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(float));

// The kernels below are always inlined so that each one is compiled for the instruction set
// of the transform that calls it.
#define TARVELL_KERNEL [[gnu::always_inline]] inline

template <class V> TARVELL_KERNEL V Load(const float* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V> TARVELL_KERNEL void Store(float* p, const V& v) {
    std::memcpy(p, &v, sizeof v);
}

// Four samples widened to float. Each sample is doubled into a 32-bit lane and shifted down,
// which sign-extends it with two plain vector instructions.
TARVELL_KERNEL Float4 LoadSamples(const std::int16_t* p) {
    Short4 v;
    std::memcpy(&v, p, sizeof v);
    const Short8 twice = __builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3);
    return __builtin_convertvector(std::bit_cast<Int4>(twice) >> 16, Float4);
}

// t = w * b as a complex product in single precision.
template <class V> struct ComplexOf {
    V re;
    V im;
};

template <class V>
TARVELL_KERNEL ComplexOf<V> Multiply(const V& wRe, const V& wIm, const V& bRe, const V& bIm) {
    return {wRe * bRe - wIm * bIm, wRe * bIm + wIm * bRe};
}

// G runs of kLanes<V> / G floats, `stride` apart, side by side in one vector (G = 1 or 2).
template <class V, int G> TARVELL_KERNEL V LoadRuns(const float* p, int stride) {
    if constexpr (G == 1) {
        return Load<V>(p);
    } else {
        static_assert(G == 2 && kLanes<V> == 8);
        return __builtin_shufflevector(Load<Float4>(p), Load<Float4>(p + stride), 0, 1, 2, 3, 4, 5,
                                       6, 7);
    }
}

template <class V, int G> TARVELL_KERNEL void StoreRuns(float* p, int stride, const V& v) {
    if constexpr (G == 1) {
        Store(p, v);
    } else {
        static_assert(G == 2 && kLanes<V> == 8);
        Store<Float4>(p, __builtin_shufflevector(v, v, 0, 1, 2, 3));
        Store<Float4>(p + stride, __builtin_shufflevector(v, v, 4, 5, 6, 7));
    }
}

// Two stages in one pass (half-spans m and 2m) over blocks of 4m elements: the radix-2
// butterflies of both stages, offsets innermost, with the values between the stages kept in
// registers. `w1` holds the twiddles of stage m, `w2` those of stage 2m. A vector covers
// kLanes<V> / G offsets of G consecutive blocks, so m must be a multiple of kLanes<V> / G.
// Butterflies of a stage touch disjoint elements, so their order does not change the results.
// Offset 0 is multiplied by w[0] = (1, -0), which changes nothing but the sign of a zero.
template <class V, int G>
TARVELL_KERNEL void ButterflyStagePair(float* re, float* im, const float* w1Re, const float* w1Im,
                                       const float* w2Re, const float* w2Im, int length, int m) {
    constexpr int kRun = kLanes<V> / G;
    const int block = 4 * m;
    for (int g = 0; g < length; g += block * G) {
        for (int q = 0; q < m; q += kRun) {
            const int i0 = g + q;
            const int i1 = i0 + m;
            const int i2 = i1 + m;
            const int i3 = i2 + m;
            // Stage m: (0, 1) and (2, 3), both with w1[q].
            const V uRe = LoadRuns<V, G>(w1Re + q, 0);
            const V uIm = LoadRuns<V, G>(w1Im + q, 0);
            ComplexOf<V> t =
                Multiply(uRe, uIm, LoadRuns<V, G>(re + i1, block), LoadRuns<V, G>(im + i1, block));
            V aRe = LoadRuns<V, G>(re + i0, block);
            V aIm = LoadRuns<V, G>(im + i0, block);
            const V x1Re = aRe - t.re;
            const V x1Im = aIm - t.im;
            const V x0Re = aRe + t.re;
            const V x0Im = aIm + t.im;
            t = Multiply(uRe, uIm, LoadRuns<V, G>(re + i3, block), LoadRuns<V, G>(im + i3, block));
            aRe = LoadRuns<V, G>(re + i2, block);
            aIm = LoadRuns<V, G>(im + i2, block);
            const V x3Re = aRe - t.re;
            const V x3Im = aIm - t.im;
            const V x2Re = aRe + t.re;
            const V x2Im = aIm + t.im;
            // Stage 2m: (0, 2) with w2[q] and (1, 3) with w2[q + m].
            t = Multiply(LoadRuns<V, G>(w2Re + q, 0), LoadRuns<V, G>(w2Im + q, 0), x2Re, x2Im);
            StoreRuns<V, G>(re + i2, block, x0Re - t.re);
            StoreRuns<V, G>(im + i2, block, x0Im - t.im);
            StoreRuns<V, G>(re + i0, block, x0Re + t.re);
            StoreRuns<V, G>(im + i0, block, x0Im + t.im);
            t = Multiply(LoadRuns<V, G>(w2Re + q + m, 0), LoadRuns<V, G>(w2Im + q + m, 0), x3Re,
                         x3Im);
            StoreRuns<V, G>(re + i3, block, x1Re - t.re);
            StoreRuns<V, G>(im + i3, block, x1Im - t.im);
            StoreRuns<V, G>(re + i1, block, x1Re + t.re);
            StoreRuns<V, G>(im + i1, block, x1Im + t.im);
        }
    }
}

// Rows of a 4 x 4 block become columns.
TARVELL_KERNEL void Transpose(Float4& a, Float4& b, Float4& c, Float4& d) {
    const Float4 ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Float4 ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Float4 cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Float4 cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

// One block of four per lane after the first two stages, offsets 0..3.
struct Block {
    Float4 re[4];
    Float4 im[4];
};

// w[L/4], the twiddle of offset 1 in the second stage.
struct FirstStages {
    float wRe;
    float wIm;
};

// Half-spans 1 and 2 of the blocks fed by inputs p[0..3] (+ L/4, L/2, 3L/4), real inputs
// throughout: the first stage has no multiplications, the second one multiplies a real value
// by w[L/4] at offset 1 and none at offset 0, so offsets 0 and 2 stay real.
TARVELL_KERNEL Block FirstTwoStages(const std::int16_t* p, int length, const FirstStages& c) {
    const Float4 x0 = LoadSamples(p);
    const Float4 x1 = LoadSamples(p + length / 2);
    const Float4 x2 = LoadSamples(p + length / 4);
    const Float4 x3 = LoadSamples(p + 3 * length / 4);
    const Float4 a0 = x0 + x1;
    const Float4 a1 = x0 - x1;
    const Float4 a2 = x2 + x3;
    const Float4 a3 = x2 - x3;
    const Float4 tRe = c.wRe * a3;
    const Float4 tIm = c.wIm * a3;
    return {{a0 + a2, a1 + tRe, a0 - a2, a1 - tRe}, {Float4{}, tIm, Float4{}, -tIm}};
}

// Forward FFT of the first min(n, L) samples (zero-padded to L) and the one-sided amplitude
// of bins 0..L/2-1 into amp, scaled by s. V is the widest vector of the caller's instruction
// set.
//
// Signed zeros: skipping the multiplications by the known-zero imaginary parts in the first
// stages, and multiplying offset 0 by w[0] later on, can only change the sign of zero values. No
// later operation turns the sign of a zero into a different magnitude, and the amplitudes are
// square roots of sums of squares, so the output is bit for bit the same.
template <int E, class V>
TARVELL_KERNEL void Transform(const std::int16_t* samples, std::int32_t n, float s, float* amp) {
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

    // The bit reversal is folded into the first stages: input index r (with r + L/4, r + L/2
    // and r + 3L/4) feeds the block of four at 4 * blockSource[r], the permutation being its
    // own inverse. Four consecutive r are done side by side, one block per lane, and the
    // blocks are transposed into place at the end. The stages after these go in pairs, so
    // with an odd number of them left the third stage is done here as well.
    const auto w = [&plan](int m) {
        return std::pair(plan.stageRe.data() + (m - 4), plan.stageIm.data() + (m - 4));
    };
    const auto store = [&re, &im, &plan](int r, int offset, Float4 rowsRe[4], Float4 rowsIm[4]) {
        Transpose(rowsRe[0], rowsRe[1], rowsRe[2], rowsRe[3]);
        Transpose(rowsIm[0], rowsIm[1], rowsIm[2], rowsIm[3]);
        for (int lane = 0; lane < 4; ++lane) {
            const int g = 4 * plan.blockSource[static_cast<std::size_t>(r + lane)] + offset;
            Store(re.data() + g, rowsRe[lane]);
            Store(im.data() + g, rowsIm[lane]);
        }
    };
    const FirstStages c{plan.secondRe, plan.secondIm};
    int m = 4;
    if ((E - 2) % 2 == 0) {
        for (int r = 0; r < L / 4; r += 4) {
            Block b = FirstTwoStages(x + r, L, c);
            store(r, 0, b.re, b.im);
        }
    } else {
        // Half-span 4 joins block r (even) with block r + L/8 (the next one) offset by offset,
        // with twiddle w[q * L/8]. Offsets 0 and 2 of both blocks have zero imaginary parts:
        // offset 0 needs no multiplication and offset 2 multiplies a real value.
        const float* wRe = w(4).first;
        const float* wIm = w(4).second;
        for (int r = 0; r < L / 8; r += 4) {
            Block a = FirstTwoStages(x + r, L, c);
            Block b = FirstTwoStages(x + r + L / 8, L, c);
            for (int q = 0; q < 4; ++q) {
                const Float4 uRe = Float4{} + wRe[q];
                const Float4 uIm = Float4{} + wIm[q];
                ComplexOf<Float4> t{b.re[q], b.im[q]};
                if (q == 1 || q == 3)
                    t = Multiply(uRe, uIm, b.re[q], b.im[q]);
                else if (q == 2)
                    t = {uRe * b.re[q], uIm * b.re[q]};
                b.re[q] = a.re[q] - t.re;
                b.im[q] = a.im[q] - t.im;
                a.re[q] = a.re[q] + t.re;
                a.im[q] = a.im[q] + t.im;
            }
            store(r, 0, a.re, a.im);
            store(r, 4, b.re, b.im);
        }
        m = 8;
    }

    // Half-spans below the lane count take several blocks per vector.
    if (m < kLanes<V>)
        ButterflyStagePair<V, kLanes<V> / 4>(re.data(), im.data(), w(m).first, w(m).second,
                                             w(2 * m).first, w(2 * m).second, L, m);
    else
        ButterflyStagePair<V, 1>(re.data(), im.data(), w(m).first, w(m).second, w(2 * m).first,
                                 w(2 * m).second, L, m);
    for (m *= 4; m < L; m *= 4)
        ButterflyStagePair<V, 1>(re.data(), im.data(), w(m).first, w(m).second, w(2 * m).first,
                                 w(2 * m).second, L, m);

    // Squares and sums in float, the root in double rounded to float, the scale in float. The
    // compiler may take that root in single precision: double has more than twice float's
    // precision plus two bits, so rounding the double root to float gives the same value.
    amp[0] = static_cast<float>(std::sqrt(static_cast<double>(re[0] * re[0] + im[0] * im[0]))) * s;
    for (std::size_t k = 1; k < L / 2; ++k) {
        const float sum =
            im[k] * im[k] + re[k] * re[k] + re[L - k] * re[L - k] + im[L - k] * im[L - k];
        amp[k] = static_cast<float>(std::sqrt(static_cast<double>(sum))) * s;
    }
}

// Display values of entries 0..half-1 from the amplitudes. Zero amplitude encodes as 32767,
// the peak as -32768 (quotient in float, offset in double); entries below `shown` are then
// halved and negated into -16383 .. 16384. As amp[j] <= peak and unit is peak / 65535 (at
// worst half that, for a subnormal unit), the quotient lies in 0..131070 and the truncation is
// always in range.
TARVELL_KERNEL void Encode(const float* amp, float unit, int shown, int half, std::int16_t* out) {
    const auto encode = [unit](float a) {
        const float q = a / unit;
        const auto v = static_cast<std::int32_t>(static_cast<double>(q) - 32767.0);
        return static_cast<std::int16_t>(-v);
    };
    for (int j = 0; j < shown; ++j)
        out[j] = static_cast<std::int16_t>(-(encode(amp[j]) / 2));
    for (int j = shown; j < half; ++j)
        out[j] = encode(amp[j]);
}

template <int E>
void TransformPortable(const std::int16_t* x, std::int32_t n, float s, float* amp) {
    Transform<E, Float4>(x, n, s, amp);
}

void EncodePortable(const float* amp, float unit, int shown, int half, std::int16_t* out) {
    Encode(amp, unit, shown, half, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <int E>
[[gnu::target("avx2")]] void TransformAvx2(const std::int16_t* x, std::int32_t n, float s,
                                           float* amp) {
    Transform<E, Float8>(x, n, s, amp);
}

[[gnu::target("avx2")]] void EncodeAvx2(const float* amp, float unit, int shown, int half,
                                        std::int16_t* out) {
    Encode(amp, unit, shown, half, out);
}
#endif

#undef TARVELL_KERNEL

// Index of the first largest of `count` amplitudes (count a multiple of 16). Amplitudes are
// never negative or NaN, so their absolute values are the values themselves and the largest
// value is the same whichever way the lanes are compared.
int FirstLargest(const float* amp, int count) {
    Float4 best[4] = {Load<Float4>(amp), Load<Float4>(amp + 4), Load<Float4>(amp + 8),
                      Load<Float4>(amp + 12)};
    for (int k = 16; k < count; k += 16) {
        for (int i = 0; i < 4; ++i) {
            const Float4 a = Load<Float4>(amp + k + 4 * i);
            best[i] = a > best[i] ? a : best[i];
        }
    }
    const Float4 pairs[2] = {best[1] > best[0] ? best[1] : best[0],
                             best[3] > best[2] ? best[3] : best[2]};
    const Float4 all = pairs[1] > pairs[0] ? pairs[1] : pairs[0];
    const float largest = std::max(std::max(all[0], all[1]), std::max(all[2], all[3]));
    int k = 0;
    while (amp[k] != largest)
        ++k;
    return k;
}

// The routines of one code path.
struct PathFunctions {
    std::array<void (*)(const std::int16_t*, std::int32_t, float, float*), 5> transforms;
    void (*encode)(const float*, float, int, int, std::int16_t*);
};

const PathFunctions& FunctionsFor(detail::TransformPath path) {
    static constexpr PathFunctions portable{{TransformPortable<8>, TransformPortable<9>,
                                             TransformPortable<10>, TransformPortable<11>,
                                             TransformPortable<12>},
                                            EncodePortable};
#if defined(__x86_64__) && defined(__GNUC__)
    static constexpr PathFunctions avx2{{TransformAvx2<8>, TransformAvx2<9>, TransformAvx2<10>,
                                         TransformAvx2<11>, TransformAvx2<12>},
                                        EncodeAvx2};
    if (path == detail::TransformPath::Avx2 && detail::PathAvailable(path))
        return avx2;
#endif
    return portable;
}

// SpectrumAmplitudesOn for a transform length 2^e already worked out from n.
int AmplitudesOfLength(detail::TransformPath path, int e, std::span<const std::int16_t> samples,
                       std::int32_t n, std::span<float> amplitudes) {
    const int length = 1 << e;
    if (n < 1 || samples.size() < static_cast<std::size_t>(std::min(n, length)) ||
        amplitudes.size() < static_cast<std::size_t>(length / 2))
        return 0;
    // 2 / L when the block is full, 2 / n when it is zero-padded; in double, rounded to float.
    const float s = static_cast<float>(2.0 / (n >= length ? length : n));
    FunctionsFor(path).transforms[static_cast<std::size_t>(e - kMinExponent)](samples.data(), n, s,
                                                                              amplitudes.data());
    return length;
}

detail::TransformPath WidestPath() {
    using detail::TransformPath;
    return detail::PathAvailable(TransformPath::Avx2) ? TransformPath::Avx2
                                                      : TransformPath::Portable;
}

} // namespace

int SpectrumLength(std::int32_t n) {
    return 1 << SpectrumExponent(n);
}

namespace detail {

bool PathAvailable(TransformPath path) {
    if (path == TransformPath::Portable)
        return true;
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

int SpectrumAmplitudesOn(TransformPath path, std::span<const std::int16_t> samples, std::int32_t n,
                         std::span<float> amplitudes) {
    return AmplitudesOfLength(path, SpectrumExponent(n), samples, n, amplitudes);
}

SpectrumPair ComputeSpectrumOn(TransformPath path, std::span<std::int16_t> buffer, std::int32_t n,
                               float intervalUs) {
    const int e = SpectrumExponent(n);
    const int length = 1 << e;
    const int half = length / 2;
    SpectrumPair pair;
    pair.resolutionHz = static_cast<float>((1000000.0 / length) / static_cast<double>(intervalUs));
    if (n < 1 || buffer.size() < static_cast<std::size_t>(std::max(length, n)))
        return pair;

    alignas(64) std::array<float, kMaxSpectrumLength / 2> amp;
    AmplitudesOfLength(path, e, buffer, n, amp);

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

    std::int16_t* out = buffer.data();
    FunctionsFor(path).encode(amp.data(), unit, std::min(n, half), half, out);
    // Entries L/2..L-1 repeat entry L/2-1 as it was before the halving; those below n are
    // halved too, as is anything between L and n.
    std::int16_t last = 0;
    FunctionsFor(path).encode(amp.data() + half - 1, unit, 0, 1, &last);
    const int repeatedShown = std::clamp(n, half, length);
    std::fill(out + half, out + repeatedShown, static_cast<std::int16_t>(-(last / 2)));
    std::fill(out + repeatedShown, out + length, last);
    for (int j = length; j < n; ++j)
        out[j] = static_cast<std::int16_t>(-(out[j] / 2));
    // The last shown entry repeats the one before it; with a single sample there is none.
    if (n >= 2)
        out[n - 1] = out[n - 2];
    return pair;
}

} // namespace detail

int SpectrumAmplitudes(std::span<const std::int16_t> samples, std::int32_t n,
                       std::span<float> amplitudes) {
    return detail::SpectrumAmplitudesOn(WidestPath(), samples, n, amplitudes);
}

SpectrumPair ComputeSpectrum(std::span<std::int16_t> buffer, std::int32_t n, float intervalUs) {
    return detail::ComputeSpectrumOn(WidestPath(), buffer, n, intervalUs);
}

namespace {

// Scans the first n entries from element 0, taking an entry when `better` prefers it strictly.
template <class Better>
float ScanSamples(std::span<const std::int16_t> values, std::int32_t n, Better better) {
    if (values.empty())
        return 0.0f;
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(n, 1)), values.size());
    float best = values[0];
    for (std::size_t i = 1; i < count; ++i)
        if (better(static_cast<float>(values[i]), best))
            best = values[i];
    return best;
}

} // namespace

float SampleMax(std::span<const std::int16_t> values, std::int32_t n) {
    return ScanSamples(values, n, std::greater<float>());
}

float SampleMin(std::span<const std::int16_t> values, std::int32_t n) {
    return ScanSamples(values, n, std::less<float>());
}

} // namespace tarvell::dsp

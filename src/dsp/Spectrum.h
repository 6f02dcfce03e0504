#pragma once

#include <cstdint>
#include <span>

namespace tarvell::dsp {

// Peak frequency and bin width of the last computed spectrum, in hertz.
struct SpectrumPair {
    float peakHz = 0.0f;
    float resolutionHz = 0.0f;
};

constexpr int kMinSpectrumLength = 256;
constexpr int kMaxSpectrumLength = 4096;

// Transform length for n samples: 2^trunc(log2 n + 0.1), kept within 256..4096 (256 for n < 1).
int SpectrumLength(std::int32_t n);

// One-sided amplitudes of the first min(n, L) samples (zero-padded to L): L/2 values into
// `amplitudes`, scaled by 2/L for a full block and 2/n for a padded one. Returns L, or 0 (and
// writes nothing) when n < 1 or a span is too short for min(n, L) samples or L/2 amplitudes.
int SpectrumAmplitudes(std::span<const std::int16_t> samples, std::int32_t n,
                       std::span<float> amplitudes);

// Replaces the samples in `buffer` by the display spectrum (-16383 for zero amplitude up to
// 16384 for the peak) and returns (peak frequency, resolution). Entries 0..L/2-1 hold the
// spectrum, L/2..L-1 repeat its last value; of entries L..n-1 (n > L) only the halving step
// applies. Works in fixed storage and never allocates.
// When n < 1 or `buffer` holds fewer than max(L, n) entries, the buffer is left as it is and
// the pair is (0, resolution).
SpectrumPair ComputeSpectrum(std::span<std::int16_t> buffer, std::int32_t n, float intervalUs);

// Largest / smallest of the first n entries as float; element 0 is the start, so n <= 0 gives
// it. n is limited to the span; an empty span gives 0.
float SampleMax(std::span<const std::int16_t> values, std::int32_t n);
float SampleMin(std::span<const std::int16_t> values, std::int32_t n);

} // namespace tarvell::dsp

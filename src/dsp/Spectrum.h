#pragma once

#include <cstdint>
#include <span>

namespace tarvell::dsp {

// Peak frequency and bin width of the last computed spectrum, in hertz.
struct SpectrumPair {
    float peakHz = 0.0f;
    float resolutionHz = 0.0f;
};

// Transform length for n samples: a power of two from 256 to 4096.
int SpectrumLength(std::int32_t n);

// Replaces the samples in `buffer` by the display spectrum (-16383 for zero amplitude up to
// 16384 for the peak). `buffer` must hold max(L, n) entries; n is 1..1024. Uses fixed work
// storage: never allocates per call.
SpectrumPair ComputeSpectrum(std::span<std::int16_t> buffer, std::int32_t n, float intervalUs);

// Largest / smallest of the first n entries as float; element 0 is the start, so n <= 0 gives it.
float SampleMax(std::span<const std::int16_t> values, std::int32_t n);
float SampleMin(std::span<const std::int16_t> values, std::int32_t n);

} // namespace tarvell::dsp

#pragma once

#include "dsp/Spectrum.h"

#include <cstdint>
#include <span>

namespace tarvell::dsp::detail {

// Code paths of the transform: four lanes on any processor, eight lanes on processors with
// AVX2. Both give the same bits; the public routines take the widest one available.
enum class TransformPath { Portable, Avx2 };

bool PathAvailable(TransformPath path);

// SpectrumAmplitudes on the given path (the portable one when that path is not available).
int SpectrumAmplitudesOn(TransformPath path, std::span<const std::int16_t> samples, std::int32_t n,
                         std::span<float> amplitudes);

// ComputeSpectrum on the given path (the portable one when that path is not available).
SpectrumPair ComputeSpectrumOn(TransformPath path, std::span<std::int16_t> buffer, std::int32_t n,
                               float intervalUs);

} // namespace tarvell::dsp::detail

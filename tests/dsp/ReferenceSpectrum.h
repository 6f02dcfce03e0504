#pragma once

#include "dsp/Spectrum.h"

#include <cstdint>
#include <vector>

namespace tarvell::dsp::test {

// The spectrum computed step by step in the plainest form (per-call arrays, the classic
// bit-reversal loop, the full twiddle table, offsets outermost, the q = 0 butterflies without
// multiplication), to hold the optimised routine to the same bits.
SpectrumPair ReferenceSpectrum(std::vector<std::int16_t>& buffer, int n, float intervalUs);

// Amplitudes of bins 0..L/2-1 by a direct double-precision DFT of the first min(n, L)
// samples, mirror bins included and scaled like the program's spectrum.
std::vector<double> DftAmplitudes(const std::vector<std::int16_t>& samples, int n, int length);

} // namespace tarvell::dsp::test

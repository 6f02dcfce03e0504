/*
 * Times the display spectrum and the low-pass filter on a synthetic post signal, with FFTW's bare
 * transform as the yardstick for the spectrum. The spectrum is run both on its default path and on
 * the portable one. Only the default path has a target, twice FFTW's time at the same length; the
 * filter appears in the table without a comparison.
 */
#include "Ratio.h"
#include "dsp/Filter.h"
#include "dsp/Spectrum.h"
#include "dsp/SpectrumDetail.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// A struck post: impact, decaying reflections of alternating sign, a little noise.
std::vector<std::int16_t> PostSignal(int count) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(count));
    std::uint32_t noise = 12345;
    for (int k = 0; k < count; ++k) {
        const double phase = k % 180;
        // Each stretch of 180 samples holds one pulse centred on its tenth sample, with the sign
        // flipped and weakened in every second stretch. Before noise, k = 10 gives about 19506 and
        // k = 190 about -8706.
        const double sign = (k / 180) % 2 == 0 ? 1.0 : -0.7;
        const double pulse = std::exp(-(phase - 10) * (phase - 10) / 30.0) * std::exp(-k / 400.0);
        noise = noise * 1664525u + 1013904223u;
        // The top five bits of the generator, less 16, add noise from -16 to 15; the sum stays
        // well inside 16 bits. The fixed seed gives the same signal on every run.
        out[static_cast<std::size_t>(k)] =
            static_cast<std::int16_t>(std::lround(20000 * sign * pulse) + (noise >> 27) - 16);
    }
    return out;
}

// The whole display spectrum, input copied in first (the call overwrites its buffer).
void BM_ComputeSpectrum(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<std::int16_t> input = PostSignal(n);
    std::vector<std::int16_t> buffer(input.size());
    for (auto _ : state) {
        // Refilled on every pass, or the second would transform the first one's leftovers; the
        // copy is part of the measured time.
        std::copy(input.begin(), input.end(), buffer.begin());
        benchmark::DoNotOptimize(tarvell::dsp::ComputeSpectrum(buffer, n, 10.0f));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComputeSpectrum)->Arg(1024)->Arg(512);

// The same on the four-lane path that every x86-64 processor runs.
void BM_ComputeSpectrumPortable(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<std::int16_t> input = PostSignal(n);
    std::vector<std::int16_t> buffer(input.size());
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), buffer.begin());
        benchmark::DoNotOptimize(tarvell::dsp::detail::ComputeSpectrumOn(
            tarvell::dsp::detail::TransformPath::Portable, buffer, n, 10.0f));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComputeSpectrumPortable)->Arg(1024)->Arg(512);

struct FloatDeleter {
    // Serves both the real and the complex array, as memory from either fftwf_alloc function goes
    // back through fftwf_free.
    void operator()(void* p) const { fftwf_free(p); }
};
struct PlanDeleter {
    void operator()(fftwf_plan_s* p) const { fftwf_destroy_plan(p); }
};

// FFTW's single-precision real-to-complex transform alone, planned once with FFTW_MEASURE.
void BM_FftwR2C(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::unique_ptr<float, FloatDeleter> in(fftwf_alloc_real(static_cast<std::size_t>(n)));
    // The spectrum of real input is symmetric, so n / 2 + 1 values hold all of it: 513 for 1024
    // samples.
    std::unique_ptr<fftwf_complex, FloatDeleter> out(
        fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1)));
    std::unique_ptr<fftwf_plan_s, PlanDeleter> plan(
        fftwf_plan_dft_r2c_1d(n, in.get(), out.get(), FFTW_MEASURE));
    const std::vector<std::int16_t> input = PostSignal(n);
    // Must come after the planning, because FFTW_MEASURE runs trial transforms that overwrite the
    // arrays.
    std::copy(input.begin(), input.end(), in.get());
    for (auto _ : state) {
        fftwf_execute(plan.get());
        benchmark::DoNotOptimize(out.get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FftwR2C)->Arg(1024)->Arg(512);

void BM_LowPassFilter(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<std::int16_t> input = PostSignal(n);
    std::vector<std::int16_t> output(input.size());
    for (auto _ : state) {
        // The result goes to a vector of its own, so the input needs no refilling between passes.
        tarvell::dsp::LowPassFilter(input, output, 10000, n, 10);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LowPassFilter)->Arg(1024);

} // namespace

int main(int argc, char** argv) {
    tarvell::bench::CompareTo("BM_ComputeSpectrum/1024", "BM_FftwR2C/1024", 2.0);
    tarvell::bench::CompareTo("BM_ComputeSpectrum/512", "BM_FftwR2C/512", 2.0);
    tarvell::bench::CompareTo("BM_ComputeSpectrumPortable/1024", "BM_FftwR2C/1024");
    tarvell::bench::CompareTo("BM_ComputeSpectrumPortable/512", "BM_FftwR2C/512");
    return tarvell::bench::RunBenchmarks(argc, argv);
}

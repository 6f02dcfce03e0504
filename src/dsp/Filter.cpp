/*
 * Smooths or copies 16-bit samples into a caller's buffer. A record's channel is zero-filled and
 * bounds-checked first, then goes through the same filter-or-copy choice that callers with plain
 * spans use. The filter carries only its previous stored output from sample to sample, so no state
 * outlives a call.
 */
#include "dsp/Filter.h"

#include "data/FileData.h"
#include "dsp/Truncate.h"

#include <algorithm>
#include <cstddef>

namespace tarvell::dsp {

float FilterCoefficient(std::int32_t cutoffHz, std::int32_t intervalUs) {
    // Double precision, strictly (dt * 6.28) * f / 1e6, then rounded once to float.
    const double alpha =
        static_cast<double>(intervalUs) * 6.28 * static_cast<double>(cutoffHz) / 1000000.0;
    return static_cast<float>(alpha);
}

void LowPassFilter(std::span<const std::int16_t> src, std::span<std::int16_t> dst,
                   std::int32_t cutoffHz, std::int32_t count, std::int32_t intervalUs) {
    if (src.empty() || dst.empty())
        return;
    // The count is raised to 1 before the cast because a negative value would become a huge
    // size_t.
    const std::size_t n =
        std::min({static_cast<std::size_t>(std::max(count, 1)), src.size(), dst.size()});
    const float alpha = FilterCoefficient(cutoffHz, intervalUs);
    const float beta = 1.0f - alpha;

    // Seeding with the first sample avoids a ramp up from zero.
    dst[0] = src[0];
    // The recursion runs on the stored (truncated, 16-bit wrapped) previous output.
    std::int16_t previous = dst[0];
    for (std::size_t i = 1; i < n; ++i) {
        // With 100 us and 500 Hz alpha is 0.314, so input 0, 1001, 1001 gives 0, 314, 529; each
        // dropped fraction also feeds the next step.
        const float y = static_cast<float>(src[i]) * alpha + static_cast<float>(previous) * beta;
        // Past the int32 range the instrument's conversion gave 0x80000000, whose low bits are 0.
        previous = FitsInt32(y) ? LowSixteenBits(TruncateToInt32(y)) : std::int16_t{0};
        dst[i] = previous;
    }
}

void FilterChannelToBuffer(const data::FileData& record, int channel, std::int32_t cutoffHz,
                           std::span<std::int16_t, kWorkSamples> buffer) {
    // Clearing comes first so that entries past the sample count also read as zero.
    std::fill(buffer.begin(), buffer.end(), std::int16_t{0});
    if (channel < 0 || channel >= data::kChannels)
        return;
    const std::int32_t n = std::clamp(record.sampleCount, 0, kWorkSamples);
    const std::span<const std::int16_t> raw(record.rawSamples[static_cast<std::size_t>(channel)]);
    FilterOrCopy(raw, buffer, cutoffHz, n, record.sampleInterval);
}

void FilterOrCopy(std::span<const std::int16_t> src, std::span<std::int16_t> dst,
                  std::int32_t cutoffHz, std::int32_t count, std::int32_t intervalUs) {
    // Must precede the filter call, which would write dst[0] even for a zero count.
    if (count <= 0)
        return;
    if (cutoffHz > 0) {
        LowPassFilter(src, dst, cutoffHz, count, intervalUs);
        return;
    }
    const std::size_t n = std::min({static_cast<std::size_t>(count), src.size(), dst.size()});
    std::copy_n(src.begin(), n, dst.begin());
}

} // namespace tarvell::dsp

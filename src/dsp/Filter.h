#pragma once

#include <cstdint>
#include <span>

namespace tarvell::data {
struct FileData;
}

namespace tarvell::dsp {

constexpr int kWorkSamples = 1024;

// Smoothing coefficient of the low-pass: (dt * 6.28 * f / 1e6) in double, rounded to float.
// Not clamped; above 1 the filter rings, from 2 on it diverges.
float FilterCoefficient(std::int32_t cutoffHz, std::int32_t intervalUs);

// First-order recursive low-pass of `count` samples (RC smoothing with the instrument's 6.28
// constant). Writes dst[0] always (also for count <= 0) and dst[1..count-1] when count >= 2,
// never past the end of either span. Outputs are truncated toward zero and kept as the low
// 16 bits (0 past the int32 range). FilterOrCopy chooses between it and a copy.
void LowPassFilter(std::span<const std::int16_t> src, std::span<std::int16_t> dst,
                   std::int32_t cutoffHz, std::int32_t count, std::int32_t intervalUs);

// The step every view, report and suggestion takes: the first `count` samples of `src` filtered
// into `dst` when cutoffHz > 0, else copied; nothing is written for count <= 0 and nothing past
// the end of either span.
void FilterOrCopy(std::span<const std::int16_t> src, std::span<std::int16_t> dst,
                  std::int32_t cutoffHz, std::int32_t count, std::int32_t intervalUs);

// Zeroes `buffer`, then filters (cut-off > 0) or copies the record's raw samples of `channel`
// into it for sampleCount samples (at most 1024). A channel outside 0..2 leaves it zeroed.
void FilterChannelToBuffer(const data::FileData& record, int channel, std::int32_t cutoffHz,
                           std::span<std::int16_t, kWorkSamples> buffer);

} // namespace tarvell::dsp

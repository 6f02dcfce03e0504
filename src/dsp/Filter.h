#pragma once

#include <cstdint>
#include <span>

namespace tarvell::data {
struct FileData;
}

namespace tarvell::dsp {

constexpr int kWorkSamples = 1024;

// First-order recursive low-pass of `count` samples (RC smoothing with the instrument's 6.28
// constant). Writes dst[0] always and dst[1..count-1] when count >= 2. The caller copies
// instead when cutoffHz <= 0.
void LowPassFilter(std::span<const std::int16_t> src, std::span<std::int16_t> dst,
                   std::int32_t cutoffHz, std::int32_t count, std::int32_t intervalUs);

// Zeroes `buffer`, then filters (cut-off > 0) or copies the record's raw samples of `channel`
// into it for sampleCount samples (at most 1024).
void FilterChannelToBuffer(const data::FileData& record, int channel, std::int32_t cutoffHz,
                           std::span<std::int16_t, kWorkSamples> buffer);

} // namespace tarvell::dsp

#pragma once

// The record fuzz_suggest lays out from its input, shared with the benchmark that times the
// suggestion on the worst seeds.
//
// The input: eleven little-endian int32 (sample count, interval, wave speed, the three filters,
// the three top markers, then a filter and a top for one channel, which the filter chooses
// modulo 3), then the samples of channels 0, 1 and 2 as int16, zero where the input ends. A
// sample count or an interval the reader would refuse is brought into its range.
#include "data/FileData.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace tarvell::fuzz {

struct SuggestInput {
    std::unique_ptr<data::FileData> record = std::make_unique<data::FileData>();
    std::int32_t channel = 0;
    std::int32_t filterHz = 0;
    std::int32_t topIndex = 0;
};

inline SuggestInput ReadSuggestInput(std::span<const std::uint8_t> bytes) {
    std::size_t at = 0;
    const auto next = [&]<class T>(T) {
        std::uint8_t raw[sizeof(T)]{};
        for (std::size_t i = 0; i < sizeof(T) && at < bytes.size(); ++i)
            raw[i] = bytes[at++];
        T value{};
        std::memcpy(&value, raw, sizeof(T));
        return value;
    };
    SuggestInput in;
    data::FileData& r = *in.record;
    const std::int32_t count = next(std::int32_t{});
    r.sampleCount = count >= 1 && count <= data::kSamplesInFile
                        ? count
                        : 1 + static_cast<std::int32_t>(static_cast<std::uint32_t>(count) %
                                                        data::kSamplesInFile);
    const std::int32_t interval = next(std::int32_t{});
    r.sampleInterval = interval > 0 ? interval : 10;
    r.waveSpeed = next(std::int32_t{});
    for (std::int32_t& filter : r.channelFilter)
        filter = next(std::int32_t{});
    for (std::int32_t& top : r.topIndex)
        top = next(std::int32_t{});
    in.filterHz = next(std::int32_t{});
    in.topIndex = next(std::int32_t{});
    in.channel = static_cast<std::int32_t>(static_cast<std::uint32_t>(in.filterHz) % 3);
    for (auto& channel : r.rawSamples)
        for (std::int32_t k = 0; k < r.sampleCount; ++k)
            channel[static_cast<std::size_t>(k)] = next(std::int16_t{});
    return in;
}

} // namespace tarvell::fuzz

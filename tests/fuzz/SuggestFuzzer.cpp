// The suggested bottom alone, on any record the reader could give: one channel as its file
// stands, and at a filter and from a top of the input's choosing. Whatever the
// samples, it returns, and what it suggests lies after its top and inside the record, with a
// confidence in range and the length its markers give; the sanitizers catch the reads.
//
// The input: eleven little-endian int32 (sample count, interval, wave speed, the three filters,
// the three top markers, then a filter and a top for the channel, which the filter chooses
// modulo 3), then the samples of channels 0, 1 and 2 as int16, zero where the input
// ends. A sample count or an interval the reader would refuse is brought into its range.
#include "FuzzChecks.h"

#include "data/FileData.h"
#include "plot/SuggestBottom.h"
#include "plot/ViewLogic.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

namespace tarvell::fuzz {
namespace {

struct Input {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;

    template <class T> T Next() {
        T value{};
        std::uint8_t raw[sizeof(T)]{};
        for (std::size_t i = 0; i < sizeof(T) && at < bytes.size(); ++i)
            raw[i] = bytes[at++];
        std::memcpy(&value, raw, sizeof(T));
        return value;
    }
};

void CheckSuggestion(const data::FileData& record, std::int32_t topIndex,
                     const std::optional<plot::BottomSuggestion>& s) {
    if (!s)
        return;
    const std::int32_t end = plot::SampleCount(record) * plot::ArrowStep(record);
    Check(s->topIndex == topIndex, "measured from the top asked for");
    Check(plot::SampleAt(record, s->bottomIndex) > plot::SampleAt(record, topIndex),
          "bottom after the top");
    Check(s->bottomIndex >= 0 && s->bottomIndex < end, "bottom inside the record");
    Check(s->confidence >= plot::kSuggestThreshold && s->confidence <= 1.0f, "confidence");
    Check(s->channelsAgreeing >= 0 && s->channelsAgreeing <= s->channelsCompared &&
              s->channelsCompared <= data::kChannels,
          "channels counted");
    Check(s->totalLength == plot::LengthBetween(record, topIndex, s->bottomIndex),
          "length between the markers");
}

} // namespace
} // namespace tarvell::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvell;
    fuzz::Input in{std::span<const std::uint8_t>(data, size)};
    auto record = std::make_unique<data::FileData>();
    const auto count = in.Next<std::int32_t>();
    record->sampleCount = count >= 1 && count <= data::kSamplesInFile
                              ? count
                              : 1 + static_cast<std::int32_t>(static_cast<std::uint32_t>(count) %
                                                              data::kSamplesInFile);
    const auto interval = in.Next<std::int32_t>();
    record->sampleInterval = interval > 0 ? interval : 10;
    record->waveSpeed = in.Next<std::int32_t>();
    for (std::int32_t& filter : record->channelFilter)
        filter = in.Next<std::int32_t>();
    for (std::int32_t& top : record->topIndex)
        top = in.Next<std::int32_t>();
    const auto filterHz = in.Next<std::int32_t>();
    const auto topIndex = in.Next<std::int32_t>();
    for (auto& channel : record->rawSamples)
        for (std::int32_t k = 0; k < record->sampleCount; ++k)
            channel[static_cast<std::size_t>(k)] = in.Next<std::int16_t>();

    // One channel an input, which the others confirm or doubt: a run stays short enough for
    // the fuzzer to try many records.
    const auto channel = static_cast<std::int32_t>(static_cast<std::uint32_t>(filterHz) % 3);
    const plot::ChannelSuggestion own = plot::SuggestForChannel(*record, channel);
    fuzz::CheckSuggestion(*record, own.topIndex, own.bottom);
    fuzz::CheckSuggestion(*record, topIndex,
                          plot::SuggestBottom(*record, channel, filterHz, topIndex));
    return 0;
}

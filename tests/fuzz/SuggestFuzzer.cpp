// The suggested bottom alone, on any record the reader could give (laid out from the input as
// SuggestInput.h says): one channel as its file stands, and at a filter and from a top of the
// input's choosing. Whatever the samples, it returns, and what it suggests lies after its top
// and inside the record, with a confidence in range and the length its markers give; the
// sanitizers catch the reads.
#include "FuzzChecks.h"
#include "SuggestInput.h"

#include "data/FileData.h"
#include "plot/SuggestBottom.h"
#include "plot/ViewLogic.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tarvell::fuzz {
namespace {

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
    const fuzz::SuggestInput in = fuzz::ReadSuggestInput(std::span<const std::uint8_t>(data, size));
    const data::FileData& record = *in.record;
    // One channel an input, which the others confirm or doubt: a run stays short enough for
    // the fuzzer to try many records.
    const plot::ChannelSuggestion own = plot::SuggestForChannel(record, in.channel);
    fuzz::CheckSuggestion(record, own.topIndex, own.bottom);
    fuzz::CheckSuggestion(record, in.topIndex,
                          plot::SuggestBottom(record, in.channel, in.filterHz, in.topIndex));
    return 0;
}

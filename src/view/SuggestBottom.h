#pragma once

#include "data/FileData.h"

#include <cstdint>
#include <optional>
#include <span>

// The bottom marker the view suggests once the top is placed.
//
// A blow on the top sends a pulse down the post. The soil is far softer than the steel, so the
// toe reflects it with the sign of the impact; the ground line, where the soil clamps the post,
// echoes weakly with the opposite sign. The suggestion takes the impact pulse of the trace as
// shown (filter included) as a template, finds its strongest same-sign match among the delays
// a post of 1.5 to 6 m gives at the file's wave speed (a tenth wider either side, for a speed
// that is a little off), and puts the bottom that delay after the top. The delay is measured
// pulse to pulse, so it holds wherever on the impact the top was placed. No impact above the
// noise, no echo clearly above it, or a bottom past the record: no suggestion.
namespace tarvell::view {

// Where a suggested bottom lies and what placing it there shows.
struct BottomSuggestion {
    std::int32_t bottomIndex = 0; // display index
    float totalLength = 0.0f;     // metres from the top: LengthBetween(record, top, bottom)
};

// Display index of the impact: the largest swing of the shown trace (`shown` holds the
// channel's samples as the view shows them, one per sample number). Nothing for a trace with
// no swing above its noise.
std::optional<std::int32_t> ImpactPeakIndex(const data::FileData& record,
                                            std::span<const std::int16_t> shown);

// The suggested bottom for a top at display index `topIndex`, from the samples as shown (for a
// view, its displaySamples). Nothing when there is no plausible toe echo.
std::optional<BottomSuggestion> SuggestBottom(const data::FileData& record,
                                              std::span<const std::int16_t> shown,
                                              std::int32_t topIndex);

// The same for channel 0..2 of the record filtered at `filterHz` as the view filters it.
std::optional<BottomSuggestion> SuggestBottom(const data::FileData& record, std::int32_t channel,
                                              std::int32_t filterHz, std::int32_t topIndex);

// The suggestion for a channel as its file stands: its saved filter, and its top marker or,
// when it has none, the impact peak.
struct ChannelSuggestion {
    std::int32_t topIndex = 0; // the top measured from; 0 when there is none
    std::optional<BottomSuggestion> bottom;
};
ChannelSuggestion SuggestForChannel(const data::FileData& record, std::int32_t channel);

} // namespace tarvell::view

#pragma once

#include "data/FileData.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The bottom marker the view suggests once the top is placed, with how sure it is.
//
// A blow on the top sends a pulse down the post; the sensor's velocity brings it back from
// every change of impedance, and a free top sends each echo down again. A toe in soil is far
// softer than the post and echoes with the impact's sign; the soil along the shaft and the
// ground line give the other sign; a reduced section (a splice, a weld, a corroded or holed
// stretch) echoes first with the impact's sign and, where it ends, with the other.
//
// The impact is the first pulse of the trace as shown (filter included) at least half as high
// as its largest one: a free toe's echo comes back to a free top twice as high as the blow. Its
// pulse, less its level and slope, is the template: matched along the trace it ignores a
// drifting baseline and the slow swing of the post in the soil. The match is taken apart into
// echoes, strongest first, each with the side lobes the template gives it, so that an echo's
// lobes are not taken for echoes of their own. Their strength is counted in the noise of the
// match: the noise before the blow carried through the template, or what the echoes leave of
// the match (a sensor ring, the swing, filtered noise) when that is more. An echo is
//   - a repeat when its delay is the sum of two earlier echoes' (the toe's second echo at twice
//     the delay, the toe's echo of a section) or a sum with one more run inside a stretch,
//     and it is no stronger than the product of their reflections allows;
//   - a section change when an echo of the other sign, not a repeat, follows within 0.6 m and
//     is at least 0.35 as strong;
//   - else a toe candidate if it is of the impact's sign, 6 times the noise, and its delay is
//     that of a post of 1.5 to 6 m at the file's wave speed (a tenth wider either side).
// The toe is the last candidate at least three quarters as strong as the strongest: the wave
// meets every section change before the toe. The delay is measured pulse to pulse, so it holds
// wherever on the impact the top was placed.
//
// The confidence (0..1) adds up the evidence for that echo: its strength (0.4 from 20 times the
// noise on); the record's channels that find an echo finding this one within 0.08 m (0.4 when
// all do, 0.2 when no other channel finds an echo; a channel that finds none neither confirms
// nor doubts); a second echo at twice the delay (0.2). Each channel that finds another echo
// takes 0.2 off. The section changes before the echo are reported with it.
//
// It stays silent (no suggestion) when there is no impact 20 times the noise, no toe candidate
// (every echo a repeat, a section change or too weak: soils that swallow the toe echo), when the
// confidence is below kSuggestThreshold (a weak echo that the other channels do not confirm,
// channels that find different echoes), or when the bottom would lie past the record.
namespace tarvell::plot {

constexpr float kSuggestThreshold = 0.5f;
// The view offers at most this many candidate bottoms, the suggestion first.
constexpr std::size_t kMostCandidates = 3;

// The kind of toe an echo implies: of the impact's sign, a toe softer than the post (soil,
// 同相), or of the other sign, stiffer (rock, a concrete footing, 反相).
enum class ToeReflection { InPhase, Inverted };

// Where a suggested bottom lies, what placing it there shows and the evidence for it.
struct BottomSuggestion {
    std::int32_t bottomIndex = 0;      // display index
    float totalLength = 0.0f;          // metres from the top: LengthBetween(record, top, bottom)
    float confidence = 0.0f;           // 0..1, never below kSuggestThreshold
    float echoOverNoise = 0.0f;        // the echo's match over the match's noise
    bool secondEcho = false;           // an echo of the same sign at twice the delay
    std::int32_t channelsAgreeing = 0; // of the record's channels with an impact, those that
    std::int32_t channelsCompared = 0; // find this echo too (the trace's own among them)
    std::int32_t sectionChangesBefore = 0; // echoes taken for section changes before it
    std::int32_t topIndex = 0;             // display index of the top it is measured from
    ToeReflection reflection = ToeReflection::InPhase;
};

// Display index of the impact: the first pulse of the shown trace at least half as high as its
// largest (`shown` holds the channel's samples as the view shows them, one per sample number).
// Nothing for a trace with no swing above its noise.
std::optional<std::int32_t> ImpactPeakIndex(const data::FileData& record,
                                            std::span<const std::int16_t> shown);

// The suggested bottom for a top at display index `topIndex`, from the samples as shown (for a
// view, its displaySamples); the record's channels, each at its own filter, confirm or doubt
// the echo. Nothing when no toe echo is plausible enough.
std::optional<BottomSuggestion> SuggestBottom(const data::FileData& record,
                                              std::span<const std::int16_t> shown,
                                              std::int32_t topIndex);

// The candidate bottoms for that top, the suggestion (as SuggestBottom gives it) first and the
// others by confidence; empty when SuggestBottom gives nothing. The others may be labelled below
// kSuggestThreshold.
std::vector<BottomSuggestion> SuggestBottoms(const data::FileData& record,
                                             std::span<const std::int16_t> shown,
                                             std::int32_t topIndex);

// The same for channel 0..2 of the record filtered at `filterHz` as the view filters it.
std::optional<BottomSuggestion> SuggestBottom(const data::FileData& record, std::int32_t channel,
                                              std::int32_t filterHz, std::int32_t topIndex);

// The suggestion for a channel as its file stands: its saved filter, and its top marker or,
// when it has none, the impact peak.
struct ChannelSuggestion {
    std::int32_t topIndex = 0;              // the top measured from; 0 when there is none
    std::optional<BottomSuggestion> bottom; // the first of the candidates
    std::vector<BottomSuggestion> candidates;
};
ChannelSuggestion SuggestForChannel(const data::FileData& record, std::int32_t channel);

} // namespace tarvell::plot

#pragma once

#include "data/FileData.h"
#include "plot/DisplayState.h"
#include "plot/PlotStyle.h"
#include "plot/SuggestBottom.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarvell::plot {

constexpr int kDisplaySlots = 2048;  // display buffer; the first 1024 hold the filtered channel
constexpr int kSpectrumSlots = 1024; // spectrum work buffer

// Why a view suggests no bottom: no top to measure from (none placed, and the impact on the
// record's first sample), no impact standing out of the noise, or no toe echo clear and sure
// enough (every echo a repeat, a section change or weak, channels that disagree, or a bottom
// past the record).
enum class SuggestionSilence { None, NoTop, NoImpact, NoClearToeEcho };

// The working values of one channel view; the widget adds its off-screen layers.
struct MyViewState {
    std::int32_t channelIndex = 0;
    std::int32_t mouseIndex = 0; // last mouse x as display index
    std::array<std::int16_t, kDisplaySlots> displaySamples{};
    std::array<std::int16_t, kSpectrumSlots> spectrumBuffer{};
    std::int32_t filterHz = 0;
    std::int32_t amplitudeFullScale = kDefaultAmplitude; // maps to half the view height
    float zoom = 1.0f;                                   // pixels per display index
    std::int32_t penWidth = 1;
    std::int32_t cursorIndex = -1;
    std::int32_t cursorSet = 0;
    std::int32_t topIndex = 0;
    std::int32_t exposedIndex = 0;
    std::int32_t bottomIndex = 0;
    std::int32_t topSet = 0;
    std::int32_t exposedSet = 0;
    std::int32_t bottomSet = 0;
    std::int32_t topTime = 0;    // TO, microseconds
    std::int32_t bottomTime = 0; // Tb
    std::int32_t cursorTime = 0; // T
    float cursorAmplitude = 0.0f;
    float cursorLength = 0.0f; // metres
    float totalLength = 0.0f;
    float exposedLength = 0.0f;
    float embeddedDepth = 0.0f;
    std::vector<std::int32_t> peakMarks; // display indices after the top marker, increasing
    float spectrumXScale = 0.0f;         // of the last spectrum plot
    float spectrumYScale = 0.0f;
    // Peak frequency of this view's own last spectrum, so its FMAX readout does not depend on
    // which view computed a spectrum last.
    float spectrumPeakHz = 0.0f;
    float spectrumResolutionHz = 0.0f;
    // The bottom suggested for the placed top or, without one, from the impact; worked out when
    // the top, the filter or the wave speed changes (RefreshSuggestion), so painting only reads
    // it.
    // The one shown and taken by key A: suggestedBottoms[suggestionChoice].
    std::optional<BottomSuggestion> suggestedBottom;
    // Every candidate bottom, the method's suggestion first (SuggestBottoms), and the one chosen
    // by Tab and Shift+Tab.
    std::vector<BottomSuggestion> suggestedBottoms;
    std::int32_t suggestionChoice = 0;
    // Why there is none, worked out with it.
    SuggestionSilence suggestionSilence = SuggestionSilence::None;
};

// The three views of the container in channel order.
using ViewSet = std::array<MyViewState*, data::kChannels>;

// What a paint or an action reads besides the view itself.
struct ViewContext {
    const data::FileData& record;
    DisplayState& display;
    std::int32_t selectedView = -1; // the container's: view last clicked
    std::int32_t spectrumShown = 0; // the container's: 1 while the spectrum plot is shown
};

} // namespace tarvell::plot

#pragma once

#include <array>
#include <cstdint>

namespace tarvell::plot {

constexpr std::int32_t ID_MENU_DRAW = 32780; // time-domain mode
constexpr std::int32_t ID_MENU_LIST = 32781; // spectrum mode

// Horizontal pixels per display index for each zoom step.
constexpr std::array<float, 5> kZoomTable{0.5f, 1.0f, 2.0f, 3.0f, 4.0f};

// The display state the main frame owns and the three channel views read.
struct DisplayState {
    std::int32_t displayMode = ID_MENU_DRAW;
    std::int32_t fillUpper = 0;
    std::int32_t fillLower = 0;
    std::int32_t m_bFileLoaded = 0;
    std::int32_t zoomStep = 1;
    float spectrumPeakHz = 0.0f;       // of the last computed spectrum
    float spectrumResolutionHz = 0.0f; // hertz per bin of the last computed spectrum
    // Exponential amplification of the time-domain trace, for the eye only: the spectrum,
    // the readouts, the save and the reports never see it.
    bool expAmplify = false;
    float expEndGain = 10.0f; // gain at the last sample
};

} // namespace tarvell::plot

#pragma once

#include "gfx/Surface.h"

#include <cstdint>

// How a trace is drawn, on the screen and on paper alike.
namespace tarvell::plot {

constexpr const char* kPlotFace = "宋体";
constexpr int kLargeScreen = 1050;               // screens taller than this get larger fonts
constexpr std::int32_t kDefaultAmplitude = 1700; // what a full scale of 0 draws with
constexpr std::int32_t kDampedUs = 90;           // the first 90 us of a trace are drawn at a fifth

constexpr gfx::Color kWaveColor{255, 0, 0};
constexpr gfx::Color kTopColor{0, 0, 255};
constexpr gfx::Color kExposedColor{128, 124, 124};
constexpr gfx::Color kBottomColor{255, 0, 0};

// Weight of a sample `timeUs` microseconds into the trace.
inline float DampedWeight(std::int64_t timeUs) {
    return timeUs < kDampedUs ? 0.2f : 1.0f;
}

inline void Line(gfx::Surface& s, int x0, int y0, int x1, int y1) {
    s.MoveTo(x0, y0);
    s.LineTo(x1, y1);
}

} // namespace tarvell::plot

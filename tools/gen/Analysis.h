#pragma once

#include "gen/PostSignal.h"

#include <cstdint>

namespace tarvell::gen {

// What an operator's analysis of one channel leaves in the file.
struct ChannelResult {
    std::int32_t topIndex = 0; // display index units
    std::int32_t exposedIndex = 0;
    std::int32_t bottomIndex = 0;
    float totalLength = 0.0f;
    float exposedLength = 0.0f;
    float embeddedDepth = 0.0f;
    std::int32_t topTime = 0; // microseconds
    std::int32_t bottomTime = 0;
};

// Distance between two display indices the way the analysis view computes it: double
// arithmetic in this order, then truncated to the millimetre in single precision.
float ProgramLength(std::int32_t from, std::int32_t to, std::int32_t intervalUs,
                    std::int32_t waveSpeed);

// Markers on the true arrivals of the incident pulse, the ground-line echo and the first bottom
// echo of one blow, and the results computed from them with `waveSpeed`. Records of 512
// samples are addressed with two display indices per sample.
ChannelResult AnalyseChannel(const PostModel& post, const Blow& blow, std::int32_t waveSpeed);

} // namespace tarvell::gen

#pragma once

#include "data/FileData.h"

#include <cstdint>
#include <optional>

// The length rules of a channel view: metres between samples, samples for metres, and where the
// record's exposed length puts the ground line from the top.
namespace tarvell::plot {

// Metres between two sample numbers, truncated to the millimetre toward minus infinity.
float Length(std::int32_t fromSample, std::int32_t toSample, std::int32_t intervalUs,
             std::int32_t waveSpeed);

// Length backwards: the samples the pulse takes down `metres` of post and back at the record's
// wave speed and interval, in double precision.
double SamplesForLength(const data::FileData& record, double metres);

// Metres between two display indices of the record's views.
float LengthBetween(const data::FileData& record, std::int32_t fromIndex, std::int32_t toIndex);

// Where placing the bottom puts an unplaced exposed marker (from the record's exposed-length
// hint); nothing when wave speed times interval is 0.
std::optional<std::int32_t> DefaultExposedIndex(const data::FileData& record,
                                                std::int32_t topIndex);

// Placing the bottom puts an unplaced exposed marker at DefaultExposedIndex only where it falls
// at or after the top and before the bottom (an exposed length of 0 puts it on the top): beyond
// the bottom it would make the embedded depth zero or negative.
bool DefaultExposedFits(const data::FileData& record, std::int32_t topIndex,
                        std::int32_t bottomIndex);

} // namespace tarvell::plot

#include "plot/Lengths.h"

#include "plot/ViewLogic.h"

#include <cmath>

namespace tarvell::plot {

float Length(std::int32_t fromSample, std::int32_t toSample, std::int32_t intervalUs,
             std::int32_t waveSpeed) {
    // Double precision with the interval first rounded to single, then the result rounded to
    // single before it is cut to the millimetre: stored files hold exactly these values.
    const double dt = static_cast<float>(intervalUs);
    const double span = static_cast<double>(toSample) - static_cast<double>(fromSample);
    const float c = static_cast<float>(span * 0.5 * dt / 1000000.0 * waveSpeed);
    return static_cast<float>(std::floor(static_cast<double>(c) * 1000.0) / 1000.0);
}

double SamplesForLength(const data::FileData& record, double metres) {
    return 2.0 * metres / record.waveSpeed * 1e6 / record.sampleInterval;
}

float LengthBetween(const data::FileData& record, std::int32_t fromIndex, std::int32_t toIndex) {
    return Length(SampleAt(record, fromIndex), SampleAt(record, toIndex), record.sampleInterval,
                  record.waveSpeed);
}

std::optional<std::int32_t> DefaultExposedIndex(const data::FileData& record,
                                                std::int32_t topIndex) {
    const std::int64_t product = static_cast<std::int64_t>(record.waveSpeed) *
                                 static_cast<std::int64_t>(record.sampleInterval);
    if (product == 0) {
        return std::nullopt;
    }
    // Single precision throughout; a 512-sample record doubles the offset in display indices.
    const float factor = IsHalfSampled(record) ? 4000000.0f : 2000000.0f;
    const float offset = record.exposedLengthHint * factor / static_cast<float>(product);
    const float index = static_cast<float>(topIndex) + offset;
    if (!std::isfinite(index)) {
        return std::nullopt;
    }
    return TruncToInt(index);
}

bool DefaultExposedFits(const data::FileData& record, std::int32_t topIndex,
                        std::int32_t bottomIndex) {
    const auto exposed = DefaultExposedIndex(record, topIndex);
    return exposed && *exposed >= topIndex && *exposed < bottomIndex;
}

} // namespace tarvell::plot

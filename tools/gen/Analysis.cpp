/*
 * Works out where a blow's echoes fall in the record and which lengths follow from them.
 * AnalyseChannel predicts the arrival times with the post's real wave speed and rounds them to
 * sample numbers, then hands the sample distances to ProgramLength with the caller's speed. The
 * lengths therefore carry sample rounding and any difference between the two speeds, not the
 * post's exact dimensions.
 */
#include "gen/Analysis.h"

#include <cmath>

namespace tarvell::gen {

float ProgramLength(std::int32_t from, std::int32_t to, std::int32_t intervalUs,
                    std::int32_t waveSpeed) {
    const float dt = static_cast<float>(intervalUs);
    const double c = static_cast<double>(to - from) * 0.5 * static_cast<double>(dt) / 1000000.0 *
                     static_cast<double>(waveSpeed);
    // Narrowing before the floor can move a value across a millimetre boundary, so the order
    // matters. At 10 us and 5100 m/s, 31 samples give 0.7905 and the result is 0.790.
    const float rounded = static_cast<float>(c);
    return static_cast<float>(std::floor(static_cast<double>(rounded) * 1000.0) / 1000.0);
}

ChannelResult AnalyseChannel(const PostModel& post, const Blow& blow, std::int32_t waveSpeed) {
    const double dt = post.intervalUs;
    const auto sampleAt = [&](double us) {
        return static_cast<std::int32_t>(std::lround(us / dt));
    };
    const double roundTripUs = 2.0 * post.totalLength / post.waveSpeed * 1e6;
    const double groundDelayUs = 2.0 * post.exposedLength / post.waveSpeed * 1e6;
    const std::int32_t top = sampleAt(blow.startUs);
    const std::int32_t exposed = sampleAt(blow.startUs + groundDelayUs);
    const std::int32_t bottom = sampleAt(blow.startUs + roundTripUs);

    // Lengths come from sample distances, so that a 512-sample record measures the same
    // metres as a 1024-sample one; only the stored marker positions are doubled.
    const int perSample = post.sampleCount == 512 ? 2 : 1;
    ChannelResult result;
    result.topIndex = top * perSample;
    result.exposedIndex = exposed * perSample;
    result.bottomIndex = bottom * perSample;
    result.totalLength = ProgramLength(top, bottom, post.intervalUs, waveSpeed);
    result.exposedLength = ProgramLength(top, exposed, post.intervalUs, waveSpeed);
    result.embeddedDepth = result.totalLength - result.exposedLength;
    result.topTime = top * post.intervalUs;
    result.bottomTime = bottom * post.intervalUs;
    return result;
}

} // namespace tarvell::gen

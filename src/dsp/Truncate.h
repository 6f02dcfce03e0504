#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace tarvell::dsp {

// Float-to-integer conversion toward zero, the one used everywhere. Values past the int32
// limits saturate at them and NaN gives 0, so a coordinate far off a side stays off that side.
inline std::int32_t TruncateToInt32(double v) {
    if (std::isnan(v))
        return 0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v < lo ? lo : (v > hi ? hi : std::trunc(v)));
}

// True where TruncateToInt32 needs no saturation.
inline bool FitsInt32(double v) {
    return v > -2147483649.0 && v < 2147483648.0;
}

// The low 16 bits of a 32-bit value, read as a signed sample.
inline std::int16_t LowSixteenBits(std::int32_t v) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v)));
}

} // namespace tarvell::dsp

#pragma once

#include <cstdint>
#include <limits>

namespace tarvell::dsp {

// Float-to-integer conversion toward zero. Values outside the int32 range (and NaN) give
// INT32_MIN, which is what the x86 conversion instructions produce, so the result is defined
// where a plain cast would not be.
inline std::int32_t TruncateToInt32(double v) {
    if (v > -2147483649.0 && v < 2147483648.0)
        return static_cast<std::int32_t>(v);
    return std::numeric_limits<std::int32_t>::min();
}

// The low 16 bits of a 32-bit value, read as a signed sample.
inline std::int16_t LowSixteenBits(std::int32_t v) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v)));
}

} // namespace tarvell::dsp

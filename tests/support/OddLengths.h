#pragma once

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tarvell::test {

// Lengths a file can hold that are no measurement (NaN, the infinities) or that print a
// minus sign before a zero, with the three-decimal text each must show (none: not measured).
struct OddLength {
    const char* name;
    float stored = 0.0f;
    std::optional<std::string> text;
};

inline std::vector<OddLength> OddLengths() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    return {
        {"NaN", nan, std::nullopt},
        {"NaN with the sign bit", -nan, std::nullopt}, // printf writes "-nan"
        {"+Inf", inf, std::nullopt},
        {"-Inf", -inf, std::nullopt},
        {"-0.0", -0.0f, "0.000"},
        {"-0.0004", -0.0004f, "0.000"},
        {"-0.0005", -0.0005f, "-0.001"}, // just below -0.0005: rounds away from zero
        {"1.2345", 1.2345f, "1.235"},
    };
}

} // namespace tarvell::test

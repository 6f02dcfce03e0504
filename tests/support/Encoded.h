#pragma once

#include "data/TextCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tarvell::test {

// `utf8` in a legacy code page, as report lines are stored; empty, and the test failed, when the
// code page cannot hold it.
inline std::string Encoded(std::string_view utf8, const std::string& codePage) {
    auto encoded = data::EncodeLegacy(utf8, codePage);
    EXPECT_TRUE(encoded.ok());
    return encoded.ok() ? *encoded : std::string{};
}

inline std::string Gb(std::string_view utf8) {
    return Encoded(utf8, "GB18030");
}

} // namespace tarvell::test

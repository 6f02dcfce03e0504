#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvell::test {

// The commands' JSON as nlohmann-json reads it: members in document order, and numbers with a
// fraction or an exponent read by strtof, so that a float written by a command reads back bit
// for bit.
using Json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool,
                                  std::int64_t, std::uint64_t, float>;

// One JSON document; nullopt when the text is not valid JSON (UTF-8 checked too).
inline std::optional<Json> ParseJson(std::string_view text) {
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

// A number as it is written: an integer in decimal, any other number as the shortest text that
// reads back to the same float (the one text each float has); "null" for null.
inline std::string Spelled(const Json& value) {
    if (value.is_null()) {
        return "null";
    }
    if (value.is_number_unsigned()) {
        return std::to_string(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        return std::to_string(value.get<std::int64_t>());
    }
    if (value.is_number_float()) {
        std::array<char, 64> buffer{};
        const auto result =
            std::to_chars(buffer.data(), buffer.data() + buffer.size(), value.get<float>());
        return std::string(buffer.data(), result.ptr);
    }
    return "(not a number: " + value.dump() + ")";
}

// A string's contents.
inline std::string Text(const Json& value) {
    return value.is_string() ? value.get<std::string>() : "(not a string: " + value.dump() + ")";
}

} // namespace tarvell::test

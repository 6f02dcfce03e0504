#pragma once

#include "Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarvell::data {

// Legacy code page bytes to UTF-8; bytes that do not decode become U+FFFD. Never fails.
std::string DecodeLegacy(std::span<const std::uint8_t> bytes, const std::string& codePage);

// Decodes several strings of one code page with one converter, opened at the first string that
// is not plain ASCII. Same results as DecodeLegacy.
class LegacyDecoder {
public:
    explicit LegacyDecoder(const std::string& codePage) : codePage_(codePage) {}
    ~LegacyDecoder();
    LegacyDecoder(const LegacyDecoder&) = delete;
    LegacyDecoder& operator=(const LegacyDecoder&) = delete;

    std::string operator()(std::span<const std::uint8_t> bytes);

private:
    std::string codePage_;
    void* converter_ = nullptr; // iconv_t once opened
    bool opened_ = false;
};

// UTF-8 to legacy code page bytes; fails when the code page is unknown or a character has no
// encoding there.
Result<std::string> EncodeLegacy(std::string_view utf8, const std::string& codePage);

// One code point appended as UTF-8 (up to U+10FFFF; a surrogate is not checked for).
void AppendUtf8(std::string& out, char32_t codePoint);

// UTF-16 code units to UTF-8; a lone surrogate becomes U+FFFD. Never fails.
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace tarvell::data

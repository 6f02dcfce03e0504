#pragma once

#include "Result.h"

#include <cstddef>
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

// The valid UTF-8 sequence at the start of a text: its code point and length (1 to 4). Length 0
// when the text starts with none (a stray byte, a cut-off, overlong or surrogate sequence, or
// nothing at all).
struct Utf8Sequence {
    char32_t code = 0;
    std::size_t length = 0;
};
Utf8Sequence ReadUtf8(std::string_view text);
inline std::size_t Utf8SequenceLength(std::string_view text) {
    return ReadUtf8(text).length;
}
bool IsUtf8(std::string_view text);

// The code point at `at`, moving `at` past it; a byte that does not start a valid sequence is
// one U+FFFD.
char32_t NextCodePoint(std::string_view text, std::size_t& at);
// Any bytes as valid UTF-8: each byte that does not start a valid sequence becomes one U+FFFD.
std::string ValidUtf8(std::string_view bytes);

// Whether the strings of a measurement file can be kept in `codePage`: they end at their first
// zero byte, so only a code page that writes every ASCII character as that one byte (GB18030,
// GBK, BIG5, SHIFT_JIS, UTF-8, CP1252 and the like) will do. UTF-16 and UTF-32 write zero bytes
// inside the text. DoesNotFit naming the code page when it will not do or is unknown.
Status CheckLegacyCodePage(const std::string& codePage);

// A local file name is bytes, and paths are carried in UTF-16 (QString) without losing them:
// valid UTF-8 as its characters, every other byte b as the lone surrogate U+DC00 + b, which no
// UTF-8 text can produce.
std::u16string LocalNameToUtf16(std::string_view bytes);
std::string LocalNameFromUtf16(std::u16string_view name);

// A local file name as people read it (UTF-8): a valid UTF-8 name as it is, any other (a name
// copied from a Chinese Windows machine) decoded through the legacy code page.
std::string LocalNameText(std::string_view bytes, const std::string& codePage);
// The same for a name carried in UTF-16.
std::string LocalNameText(std::u16string_view name, const std::string& codePage);

} // namespace tarvell::data

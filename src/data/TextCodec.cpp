/*
 * Converts text between legacy code pages, UTF-8 and UTF-16: code pages go through iconv, the
 * Unicode forms are handled by hand. ReadUtf8 is the strict parser on which NextCodePoint, IsUtf8
 * and LocalNameToUtf16 rest, and AppendUtf8 is the encoder behind FromUtf16 and ValidUtf8.
 * Decoding marks what it cannot read with U+FFFD and goes on, while encoding refuses the whole
 * text. File names can travel to UTF-16 and back unchanged because their undecodable bytes are
 * escaped as lone surrogates.
 */
#include "TextCodec.h"

#include <cerrno>
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tarvell::data {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

bool IsAscii(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; });
}

bool IsAscii(std::string_view text) {
    // Where char is signed, bytes 80..FF are negative and would pass the comparison without the
    // cast.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Owns one conversion descriptor.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok())
            iconv_close(cd_);
    }
    // A copy would close the same descriptor a second time.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // iconv_open reports failure as (iconv_t)-1, not as null, and that value must not reach
    // iconv_close.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

} // namespace

LegacyDecoder::~LegacyDecoder() {
    if (converter_ != nullptr)
        iconv_close(static_cast<iconv_t>(converter_));
}

std::string LegacyDecoder::operator()(std::span<const std::uint8_t> bytes) {
    if (IsAscii(bytes))
        return std::string(bytes.begin(), bytes.end());
    if (!opened_) {
        // Set before the attempt, so an unknown code page is tried once and not again for every
        // later string.
        opened_ = true;
        const iconv_t cd = iconv_open("UTF-8", codePage_.c_str());
        if (cd != reinterpret_cast<iconv_t>(-1))
            converter_ = cd;
    }

    std::string out;
    if (converter_ == nullptr) {
        // Unknown code page: keep what is certain (ASCII) and mark the rest.
        for (std::uint8_t b : bytes) {
            if (b < 0x80)
                out.push_back(static_cast<char>(b));
            else
                out += kReplacement;
        }
        return out;
    }

    const auto cd = static_cast<iconv_t>(converter_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // a fresh start for every string
    // GB18030 gives at most 3 bytes of UTF-8 per input byte (U+FFFD for a bad byte too), so
    // one allocation is enough; other code pages may ask for more room.
    out.resize(bytes.size() * 3 + 4);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    std::size_t inLeft = bytes.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    // Resizing may move the string's storage, so the write position is carried over as an offset
    // and dst is set anew.
    const auto grow = [&] {
        const auto used = static_cast<std::size_t>(dst - out.data());
        out.resize(out.size() * 2);
        dst = out.data() + used;
        dstLeft = out.size() - used;
    };
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1))
            break;
        // iconv has already moved in and dst past what it converted, so the next round continues
        // from there and repeats nothing.
        if (errno == E2BIG) {
            grow();
            continue;
        }
        // EILSEQ: a byte that starts no character; EINVAL: a character cut off at the end.
        if (dstLeft < 3)
            grow();
        // Only one byte is given up, and decoding resumes at the next: in GB18030 the bytes 81 20
        // become U+FFFD and a space, so a bad lead byte does not swallow what follows.
        std::memcpy(dst, kReplacement, 3);
        dst += 3;
        dstLeft -= 3;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(static_cast<std::size_t>(dst - out.data()));
    return out;
}

std::string DecodeLegacy(std::span<const std::uint8_t> bytes, const std::string& codePage) {
    // Opens a converter for each call with non-ASCII bytes; a LegacyDecoder kept by the caller
    // spares that for many strings.
    return LegacyDecoder(codePage)(bytes);
}

Result<std::string> EncodeLegacy(std::string_view utf8, const std::string& codePage) {
    // ASCII text is returned without opening the code page, so an unknown name goes unreported
    // here. The shortcut relies on a code page that keeps ASCII bytes as they are, which
    // CheckLegacyCodePage tests.
    if (IsAscii(utf8))
        return std::string(utf8);

    Converter conv(codePage.c_str(), "UTF-8");
    if (!conv.ok())
        return Error{ErrorCode::DoesNotFit, "未知的代码页 " + codePage};

    std::string out;
    std::vector<char> buffer(utf8.size() * 4 + 16);
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    bool flushed = false;
    // Rounds with input left convert it; once it is used up, a last round flushes. A flush that
    // finds the buffer too small leaves flushed false and is run again.
    while (!flushed) {
        char* dst = buffer.data();
        std::size_t dstLeft = buffer.size();
        std::size_t result = 0;
        if (inLeft > 0) {
            result = iconv(conv.get(), &in, &inLeft, &dst, &dstLeft);
        } else {
            // Ends any shift state of stateful code pages.
            result = iconv(conv.get(), nullptr, nullptr, &dst, &dstLeft);
            flushed = result != static_cast<std::size_t>(-1);
        }
        out.append(buffer.data(), static_cast<std::size_t>(dst - buffer.data()));
        // E2BIG only means the buffer is full, and its content has just been appended to out. Any
        // other error drops the partial result.
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG)
            return Error{ErrorCode::DoesNotFit, "文字无法用代码页 " + codePage + " 表示"};
    }
    return out;
}

// The lead byte carries the length and the top bits, and each following byte six more: U+20AC
// gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

constexpr char16_t kEscapedByte = 0xDC00; // U+DC80..U+DCFF stand for the bytes 80..FF of a name

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD unless it stands for a byte of a file name.
std::string FromUtf16(std::u16string_view text, bool escapedBytes) {
    const auto isHigh = [](char16_t c) { return c >= 0xD800 && c <= 0xDBFF; };
    const auto isLow = [](char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // The pair is tested first, and the index moves past its second unit within the sum: D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A high surrogate at the very end
        // has no partner and falls through.
        if (isHigh(c) && i + 1 < text.size() && isLow(text[i + 1]))
            AppendUtf8(out, 0x10000 + ((char32_t{c} - 0xD800) << 10) + (text[++i] - 0xDC00));
        else if (escapedBytes && c >= kEscapedByte + 0x80 && c <= kEscapedByte + 0xFF)
            out += static_cast<char>(c - kEscapedByte);
        else if (isHigh(c) || isLow(c))
            AppendUtf8(out, 0xFFFD);
        else
            AppendUtf8(out, c);
    }
    return out;
}

} // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
    return FromUtf16(text, false);
}

Utf8Sequence ReadUtf8(std::string_view s) {
    if (s.empty())
        return {};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t code = 0;
    // C0 and C1 could only start overlong forms, F5 and above only codes past U+10FFFF, and 80..BF
    // are continuation bytes; none of them is accepted as a lead.
    if (lead < 0x80) {
        return {lead, 1};
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return {};
    }
    // Checked before the loop, which reads up to byte length - 1.
    if (s.size() < length)
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {};
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // E0 80 AF would give 0x2F in three bytes, which is overlong. Two-byte forms need no test,
    // since the smallest lead, C2, already gives 0x80.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF)
        return {};
    return {code, length};
}

// Needs at < text.size(): at the end it would still return U+FFFD and step one past. The length,
// not the code, tells failure, because a NUL character also has code 0.
char32_t NextCodePoint(std::string_view text, std::size_t& at) {
    const Utf8Sequence next = ReadUtf8(text.substr(at));
    at += next.length > 0 ? next.length : 1;
    return next.length > 0 ? next.code : U'\uFFFD';
}

std::string ValidUtf8(std::string_view bytes) {
    std::string out;
    // Only a starting size: a bad byte grows to the three bytes of U+FFFD.
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();)
        AppendUtf8(out, NextCodePoint(bytes, at));
    return out;
}

bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8SequenceLength(text.substr(i));
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

Status CheckLegacyCodePage(const std::string& codePage) {
    Converter conv(codePage.c_str(), "UTF-8");
    if (!conv.ok())
        return Error{ErrorCode::DoesNotFit, "未知的代码页 " + codePage};
    // All of ASCII but NUL in one go, then the end of any shift state: the same bytes must come
    // out, with nothing before (a byte-order mark) or after them.
    std::string ascii;
    for (int c = 1; c < 0x80; ++c)
        ascii.push_back(static_cast<char>(c));
    // Four bytes per character and 16 spare leave room even for UTF-32 with its byte-order mark,
    // so such a code page is turned down by the comparison and not for lack of space.
    std::string out(ascii.size() * 4 + 16, '\0');
    char* in = ascii.data();
    std::size_t inLeft = ascii.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    const bool converted =
        iconv(conv.get(), &in, &inLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1) &&
        iconv(conv.get(), nullptr, nullptr, &dst, &dstLeft) != static_cast<std::size_t>(-1);
    out.resize(static_cast<std::size_t>(dst - out.data()));
    if (!converted || out != ascii)
        return Error{ErrorCode::DoesNotFit,
                     "代码页 " + codePage +
                         " 不能用于测试文件中的文字：文件中的字符串以零字节结束，只能用与 ASCII "
                         "兼容的代码页，如 GB18030、GBK、BIG5、SHIFT_JIS、UTF-8、CP1252"};
    return Ok();
}

std::u16string LocalNameToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Sequence next = ReadUtf8(bytes.substr(i));
        // Such a byte is 80 or above, as ASCII always parses, so the unit lies in DC80..DCFF: a
        // stray E4 becomes DCE4. UTF-8 that spells a surrogate is refused by ReadUtf8 as well, so
        // ED B2 80 becomes three escapes and cannot be confused with a single escaped 80.
        if (next.length == 0) {
            out.push_back(
                static_cast<char16_t>(kEscapedByte + static_cast<unsigned char>(bytes[i])));
            ++i;
        } else if (next.code >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((next.code - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((next.code - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(next.code));
        }
        // Adds 0 after an escaped byte, which has already been stepped over.
        i += next.length;
    }
    return out;
}

std::string LocalNameFromUtf16(std::u16string_view name) {
    return FromUtf16(name, true);
}

std::string LocalNameText(std::string_view bytes, const std::string& codePage) {
    // UTF-8 is tried first, so a legacy name whose bytes happen to form valid UTF-8 is shown as
    // UTF-8.
    if (IsUtf8(bytes))
        return std::string(bytes);
    return DecodeLegacy({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                        codePage);
}

std::string LocalNameText(std::u16string_view name, const std::string& codePage) {
    // Goes back to the original bytes first, so that escaped ones are decoded through the code
    // page; Utf16ToUtf8 would turn each into U+FFFD.
    return LocalNameText(LocalNameFromUtf16(name), codePage);
}

} // namespace tarvell::data

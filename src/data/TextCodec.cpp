#include "TextCodec.h"

#include <cerrno>
#include <iconv.h>

#include <algorithm>
#include <vector>

namespace tarvell::data {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

bool IsAscii(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; });
}

bool IsAscii(std::string_view text) {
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
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

} // namespace

std::string DecodeLegacy(std::span<const std::uint8_t> bytes, const std::string& codePage) {
    if (IsAscii(bytes))
        return std::string(bytes.begin(), bytes.end());

    std::string out;
    Converter conv("UTF-8", codePage.c_str());
    if (!conv.ok()) {
        // Unknown code page: keep what is certain (ASCII) and mark the rest.
        for (std::uint8_t b : bytes) {
            if (b < 0x80)
                out.push_back(static_cast<char>(b));
            else
                out += kReplacement;
        }
        return out;
    }

    // Each input byte yields at most 4 bytes of UTF-8; U+FFFD takes 3.
    std::vector<char> buffer(bytes.size() * 4 + 4);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* dst = buffer.data();
        std::size_t dstLeft = buffer.size();
        const std::size_t result = iconv(conv.get(), &in, &inLeft, &dst, &dstLeft);
        out.append(buffer.data(), static_cast<std::size_t>(dst - buffer.data()));
        if (result != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        // EILSEQ: a byte that starts no character; EINVAL: a character cut off at the end.
        out += kReplacement;
        ++in;
        --inLeft;
        iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

Result<std::string> EncodeLegacy(std::string_view utf8, const std::string& codePage) {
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
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG)
            return Error{ErrorCode::DoesNotFit, "文字无法用代码页 " + codePage + " 表示"};
    }
    return out;
}

} // namespace tarvell::data

#include "gfx/FormatText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

namespace tarvell::gfx {

namespace {

// The "C" numeric conventions, made once and kept for the life of the process.
locale_t CNumeric() {
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Switches the calling thread to the "C" numeric conventions while it lives; other threads and
// the process' locale are left as they are.
class CNumericScope {
public:
    CNumericScope() : previous_(uselocale(CNumeric())) {}
    ~CNumericScope() { uselocale(previous_); }
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    locale_t previous_;
};

} // namespace

std::string FormatText(const char* format, ...) {
    std::array<char, 512> buffer{};
    int n = 0;
    {
        const CNumericScope scope;
        va_list args;
        va_start(args, format);
        n = std::vsnprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
    }
    return std::string(buffer.data(), static_cast<std::size_t>(std::clamp(n, 0, 511)));
}

std::string FixedText(double value, int decimals) {
    // to_chars rounds as printf does and never writes a locale's decimal comma. Any double fits
    // with the few decimals shown: up to 309 digits before the point.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    std::string text(buffer.data(), result.ptr);
    const bool zero = text.find_first_not_of("-0.") == std::string::npos;
    if (zero && text.starts_with('-'))
        text.erase(0, 1);
    return text;
}

bool IsMeasured(float metres) {
    return std::isfinite(metres);
}

std::optional<std::string> LengthText(float metres) {
    if (!IsMeasured(metres))
        return std::nullopt;
    return FixedText(static_cast<double>(metres), 3);
}

std::string ShownLength(float metres) {
    return LengthText(metres).value_or(std::string(kNotMeasured));
}

} // namespace tarvell::gfx

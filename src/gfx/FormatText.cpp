#include "gfx/FormatText.h"

#include <algorithm>
#include <array>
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

} // namespace tarvell::gfx

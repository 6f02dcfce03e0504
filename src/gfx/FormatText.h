#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvell::gfx {

// printf into a string, numbers always with a decimal point: the views, report pages and
// pictures print lengths as the files, the workbook and the Word report do, whatever LC_NUMERIC
// the process runs in (Qt sets it from the user's locale, where it may be a decimal comma).
// Texts longer than 511 bytes are cut.
[[gnu::format(printf, 1, 2)]] std::string FormatText(const char* format, ...);

// `value` with `decimals` decimals, rounded as "%.*f" rounds it and with a decimal point in any
// locale; a value that rounds to zero from below (-0.0, -0.0004 at three) loses its minus sign,
// which would show a negative length where there is none.
std::string FixedText(double value, int decimals);

// Whether a stored length holds a measurement. A file can hold any float; NaN and the
// infinities read as a length that was not measured.
bool IsMeasured(float metres);

// A length as readouts, pages, sheets and the Word table show it: FixedText with three
// decimals, or nothing when it was not measured.
std::optional<std::string> LengthText(float metres);

// What a readout, a page or a read-only field shows for a length that was not measured.
inline constexpr std::string_view kNotMeasured = "—";

// LengthText, or kNotMeasured.
std::string ShownLength(float metres);

} // namespace tarvell::gfx

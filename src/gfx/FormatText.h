#pragma once

#include <string>

namespace tarvell::gfx {

// printf into a string, numbers always with a decimal point: the views, report pages and
// pictures print lengths as the files, the workbook and the Word report do, whatever LC_NUMERIC
// the process runs in (Qt sets it from the user's locale, where it may be a decimal comma).
// Texts longer than 511 bytes are cut.
[[gnu::format(printf, 1, 2)]] std::string FormatText(const char* format, ...);

} // namespace tarvell::gfx

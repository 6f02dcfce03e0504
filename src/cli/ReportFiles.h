#pragma once

#include "cli/CliSupport.h"
#include "report/ReportRenderer.h"

#include <array>
#include <optional>
#include <span>
#include <string>

namespace tarvell::cli {

// The files and options of the commands that lay out report pages (report, pictures).

// --per-page N: tests per page.
inline constexpr OptionDef kPerPageOption{"--per-page", true};

// The options of those commands.
inline constexpr std::array<OptionDef, 4> kReportPageOptions{
    {kPerPageOption, kCodePageOption, kOutputOption, kOutputLongOption}};

// Tests per page from --per-page: 4, 6, 8, 10, 12, 14 or 16; 10 when not given. The complaint
// when the value is none of these.
std::optional<std::string> PerPageOf(const ParsedArgs& parsed, int& perPage);

// The operands as a report source: their one folder, their names in the order given and the
// code page of --code-page. The complaint when there is no file, they are not in one folder or
// the code page cannot be used.
std::optional<std::string> ReportSourceOf(const ParsedArgs& parsed, report::ReportSource& source);

// The first of `inputs` that writing `output` would replace: the same file by device and inode,
// whatever the spelling (a link, a hard link, "./", a bind mount).
std::optional<std::string> InputReplacedBy(const std::string& output,
                                           std::span<const std::string> inputs);

} // namespace tarvell::cli

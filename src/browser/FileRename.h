#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace tarvell::browser {

// Why a name typed for a rename cannot be used.
enum class NameProblem {
    None,
    Empty,
    LeadingDot,  // ".", ".." and names that would hide the file
    Slash,       // would move the file out of its folder
    ControlChar, // C0, DEL or C1 control characters
};

// Checks a base name (UTF-8) typed in the rename dialog.
NameProblem CheckNewName(std::string_view name);

// The file name for a typed base name: ".pt" appended unless the name already ends in it.
std::string PtFileName(std::string_view name);

// Renames `from` to `to` without ever replacing an existing `to`. Returns the system's error
// (std::errc::file_exists when `to` is taken), or an empty code on success.
std::error_code RenameNoReplace(const std::string& from, const std::string& to);

} // namespace tarvell::browser

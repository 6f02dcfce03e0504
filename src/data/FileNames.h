#pragma once

#include <string>
#include <string_view>

namespace tarvell::data {

// True for names ending in ".pt" in any letter case: cards written by the instrument's FAT
// file system often carry ".PT".
bool HasPtExtension(std::string_view name);

// The path of `name` in `folder` (local path bytes): one separator between them, however the
// folder ends; an empty folder gives the name itself.
std::string JoinPath(std::string_view folder, std::string_view name);

} // namespace tarvell::data

#pragma once

#include <string>

namespace tarvell::data {

// The reason for a failed system call as the user reads it: the reasons met most often (no
// permission, disk full, read-only file system, name too long, no such file, busy) in Chinese,
// any other in the system's own words.
std::string SystemReason(int err);

} // namespace tarvell::data

#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include <sys/types.h>

namespace tarvell::data {

// Which file a path names, whatever the spelling: the device and inode the system reports.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity& other) const = default;
};

// The identity of the file at `path`, following symbolic links; nothing when it cannot be
// looked up (no such file, no permission).
std::optional<FileIdentity> IdentityOf(const std::string& path);

// The index of the first of `inputs` that names the same file as `output` by any spelling (a
// symbolic link, a hard link, "./", a bind mount), or nothing when none does or `output` does
// not exist. Each input is looked up once.
std::optional<std::size_t> FindSameFile(const std::string& output,
                                        std::span<const std::string> inputs);

} // namespace tarvell::data

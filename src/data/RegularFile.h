#pragma once

#include "Result.h"

#include <cstdint>
#include <string>

namespace tarvell::data {

// Why a path that names a pipe, a device, a socket or a folder is not read.
inline constexpr const char* kNotRegularFile = "不是普通文件";
// Why a symbolic link whose target does not exist is not written through.
inline constexpr const char* kDanglingLink = "链接的目标不存在";
// Why a symbolic link at a name the program makes itself is left alone (LinkPolicy::Refuse).
inline constexpr const char* kRefusedLink = "是符号链接，未写入";

// A file opened for reading that is known to be a regular file: a pipe could block the open or
// the reads, and a device could deliver bytes without end.
class RegularFile {
public:
    // Opens without waiting (O_NONBLOCK, so a pipe without a writer cannot hang the caller),
    // then refuses anything that is not a regular file as CannotRead with kNotRegularFile.
    // Other failures are CannotRead with the system's reason.
    static Result<RegularFile> Open(const std::string& path);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    int Descriptor() const { return fd_; }
    // The size when the file was opened.
    std::uint64_t Size() const { return size_; }

private:
    RegularFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    int fd_ = -1;
    std::uint64_t size_ = 0;
};

} // namespace tarvell::data

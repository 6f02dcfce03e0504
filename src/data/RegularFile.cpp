/*
 * Ties an open descriptor to a single owner that closes it, handing it out only after fstat on
 * that descriptor has shown a regular file.
 */
#include "RegularFile.h"
#include "SystemReason.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace tarvell::data {

Result<RegularFile> RegularFile::Open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Error{ErrorCode::CannotRead, SystemReason(errno)};
    // Owns the descriptor from here on, so each early return below closes it.
    RegularFile file(fd, 0);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return Error{ErrorCode::CannotRead, SystemReason(errno)};
    if (!S_ISREG(st.st_mode))
        return Error{ErrorCode::CannotRead, kNotRegularFile};
    // A negative size would wrap to a huge unsigned value in the cast.
    file.size_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return file;
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    // A self-move would close the descriptor, then keep its stale number and close that again
    // later.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace tarvell::data

/*
 * Stores byte blocks one after another and hands back the offset of each, in an unnamed temporary
 * file or, without one, in a vector. A negative fd_ means the bytes are in memory_, and both
 * Append and Read choose their path by it. Offsets mean the same in either place, so those already
 * returned stay valid when MoveToMemory switches over. end_ counts the bytes stored in full and
 * moves only once an Append has succeeded.
 */
#include "PageSpool.h"
#include "data/SystemReason.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <new>
#include <string>
#include <utility>

namespace tarvell::reportlib {
namespace {

using data::Error;
using data::ErrorCode;

// An anonymous file in the temp folder (TMPDIR, else /tmp): O_TMPFILE where the file system
// has it, tmpfile() otherwise; -1 when neither works.
int OpenAnonymousFile() {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (!ec) {
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
    }
    std::FILE* file = std::tmpfile();
    if (file == nullptr)
        return -1;
    // fclose closes the stream's own descriptor, so a duplicate is taken first to keep the file
    // alive; if that fails, the -1 is passed on.
    const int fd = ::fcntl(::fileno(file), F_DUPFD_CLOEXEC, 0);
    std::fclose(file);
    return fd;
}

} // namespace

// The source is left with fd_ at -1, so its destructor does not close the descriptor taken over
// here.
PageSpool::PageSpool(PageSpool&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), opened_(std::exchange(other.opened_, false)),
      end_(std::exchange(other.end_, 0)), memory_(std::move(other.memory_)) {}

PageSpool& PageSpool::operator=(PageSpool&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        opened_ = std::exchange(other.opened_, false);
        end_ = std::exchange(other.end_, 0);
        memory_ = std::move(other.memory_);
    }
    return *this;
}

PageSpool::~PageSpool() {
    Close();
}

void PageSpool::Close() {
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

bool PageSpool::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 sets no errno, yet Append builds its message from it, so one is supplied.
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

data::Status PageSpool::MoveToMemory() {
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(end_));
    } catch (const std::bad_alloc&) {
        return Error{ErrorCode::CannotCreate, "内存不足"};
    }
    // Must come before Close: with fd_ negative, Read would copy from memory_ instead of the file.
    if (auto read = Read(0, bytes); !read)
        return read;
    memory_ = std::move(bytes);
    Close();
    return data::Ok();
}

data::Result<std::uint64_t> PageSpool::Append(std::span<const std::uint8_t> bytes) {
    if (!opened_) {
        fd_ = OpenAnonymousFile();
        opened_ = true;
    }
    // Say 100 bytes are stored and an Append of 50 fails after 20: end_ is still 100, MoveToMemory
    // takes just those 100, the 50 are added behind them and 100 is returned.
    const std::uint64_t start = end_;
    // At the recorded end: what a failed write left behind is overwritten or dropped.
    if (fd_ >= 0 && !WriteAt(start, bytes)) {
        // Taken before MoveToMemory, whose own system calls may change errno.
        const std::string reason = tarvell::data::SystemReason(errno);
        if (auto moved = MoveToMemory(); !moved)
            return Error{ErrorCode::CannotCreate, reason + "; " + moved.error().detail};
    }
    if (fd_ < 0) {
        try {
            // A failed allocation leaves memory_ as it was, so its size still equals end_.
            memory_.insert(memory_.end(), bytes.begin(), bytes.end());
        } catch (const std::bad_alloc&) {
            return Error{ErrorCode::CannotCreate, "内存不足"};
        }
    }
    end_ = start + bytes.size();
    return start;
}

data::Status PageSpool::Read(std::uint64_t offset, std::span<std::uint8_t> into) const {
    if (into.empty())
        return data::Ok();
    if (offset + into.size() > end_)
        return Error{ErrorCode::CannotRead, "缓存文件不完整"};
    if (fd_ < 0) {
        std::memcpy(into.data(), memory_.data() + offset, into.size());
        return data::Ok();
    }
    for (std::size_t done = 0; done < into.size();) {
        const ssize_t n =
            ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means the file ends before end_, and errno says nothing then.
        if (n <= 0)
            return Error{ErrorCode::CannotRead,
                         n < 0 ? tarvell::data::SystemReason(errno) : "缓存文件不完整"};
        done += static_cast<std::size_t>(n);
    }
    return data::Ok();
}

} // namespace tarvell::reportlib

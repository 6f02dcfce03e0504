#include "SafeFile.h"

#include "RegularFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <utility>

namespace tarvell::data {
namespace {

constexpr std::size_t kChunkSize = 4096;
// Bytes of the target's name kept in a temporary name: with ".", ".tmp" and up to nine digits
// the name stays within the 255 bytes a file name may have.
constexpr std::size_t kTempBaseBytes = 200;

std::string SystemText(int err) {
    return std::strerror(err);
}

Error ErrorFromErrno(ErrorCode code) {
    return Error{code, SystemText(errno)};
}

bool WriteAll(int fd, std::span<const std::uint8_t> chunk) {
    while (!chunk.empty()) {
        const ssize_t n = ::write(fd, chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        chunk = chunk.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

// The file a write to `path` should replace: a symbolic link is followed, so the link stays.
std::string ResolveTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return path;
    return resolved;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

Result<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path) {
    auto file = RegularFile::Open(path);
    if (!file)
        return file.error();
    const int fd = file->Descriptor();

    const auto tooLarge = [] { return Error{ErrorCode::CannotRead, "文件过大"}; };
    if (file->Size() > kMaxWholeFileBytes)
        return tooLarge();

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file->Size()));
    std::size_t got = 0;
    for (;;) {
        // The file grew or reports no size: room for more, up to one byte past the limit.
        if (got == bytes.size())
            bytes.resize(got + std::min(kChunkSize, kMaxWholeFileBytes + 1 - got));
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ErrorFromErrno(ErrorCode::CannotRead);
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got > kMaxWholeFileBytes)
        return tooLarge();
    bytes.resize(got);
    return bytes;
}

Result<SafeFileWriter> SafeFileWriter::Open(const std::string& path, mode_t newFileMode,
                                            ChunkWriter writer) {
    const std::string target = ResolveTarget(path);
    const std::string folder = FolderOf(target);

    struct stat targetStat {};
    const bool targetExists = ::stat(target.c_str(), &targetStat) == 0;
    if (targetExists && S_ISDIR(targetStat.st_mode))
        return Error{ErrorCode::CannotCreate, SystemText(EISDIR)};
    // A file the user may not write stays as it is, although renaming over it would work.
    if (targetExists && ::access(target.c_str(), W_OK) != 0)
        return ErrorFromErrno(ErrorCode::CannotCreate);
    const mode_t mode = targetExists ? (targetStat.st_mode & 07777) : newFileMode;

    SafeFileWriter file;
    file.target_ = target;
    file.writer_ = writer ? std::move(writer) : ChunkWriter(WriteAll);
    // A name of our own in the same folder, so the rename cannot cross file systems. The
    // target's name is cut so that the longest one still leaves room for the additions.
    const std::string base = target.substr(target.find_last_of('/') + 1).substr(0, kTempBaseBytes);
    std::mt19937_64 random(static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ ::getpid()));
    for (int attempt = 0; attempt < 100 && file.fd_ < 0; ++attempt) {
        std::string tempPath =
            folder + "/." + base + ".tmp" + std::to_string(random() % 1000000000);
        file.fd_ = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (file.fd_ >= 0)
            file.tempPath_ = std::move(tempPath);
        else if (errno != EEXIST)
            return ErrorFromErrno(ErrorCode::CannotCreate);
    }
    if (file.fd_ < 0)
        return ErrorFromErrno(ErrorCode::CannotCreate);

    if (targetExists) {
        // The umask may have narrowed the mode; the new file keeps the old one's.
        if (::fchmod(file.fd_, mode) != 0)
            return ErrorFromErrno(ErrorCode::CannotCreate);
        if (targetStat.st_uid != ::geteuid() || targetStat.st_gid != ::getegid())
            (void)::fchown(file.fd_, targetStat.st_uid, targetStat.st_gid);
    }
    return file;
}

SafeFileWriter::SafeFileWriter(SafeFileWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), tempPath_(std::exchange(other.tempPath_, {})),
      target_(std::move(other.target_)), writer_(std::move(other.writer_)),
      failure_(std::move(other.failure_)) {}

SafeFileWriter& SafeFileWriter::operator=(SafeFileWriter&& other) noexcept {
    if (this != &other) {
        Abandon();
        fd_ = std::exchange(other.fd_, -1);
        tempPath_ = std::exchange(other.tempPath_, {});
        target_ = std::move(other.target_);
        writer_ = std::move(other.writer_);
        failure_ = std::move(other.failure_);
    }
    return *this;
}

SafeFileWriter::~SafeFileWriter() {
    Abandon();
}

Status SafeFileWriter::Write(std::span<const std::uint8_t> bytes) {
    if (failure_)
        return *failure_;
    if (!writer_(fd_, bytes))
        return Fail(ErrorFromErrno(ErrorCode::CannotCreate));
    return Ok();
}

Status SafeFileWriter::Commit() {
    if (failure_)
        return *failure_;
    if (::fsync(fd_) != 0)
        return Fail(ErrorFromErrno(ErrorCode::CannotCreate));
    if (::close(std::exchange(fd_, -1)) != 0)
        return Fail(ErrorFromErrno(ErrorCode::CannotCreate));
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0)
        return Fail(ErrorFromErrno(ErrorCode::CannotCreate));
    tempPath_.clear();

    // Makes the rename itself durable; the content is already in place, so a folder that
    // cannot be synced is not a failure of the write.
    if (const int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return Ok();
}

Status SafeFileWriter::Fail(Error error) {
    Abandon();
    failure_ = error;
    return error;
}

void SafeFileWriter::Abandon() {
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
    tempPath_.clear();
}

Status ReplaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes,
                           const ChunkWriter& writer) {
    auto file = SafeFileWriter::Open(path, 0666, writer);
    if (!file)
        return file.error();
    for (std::size_t at = 0; at < bytes.size(); at += kChunkSize)
        if (auto written = file->Write(bytes.subspan(at, std::min(kChunkSize, bytes.size() - at)));
            !written)
            return written;
    return file->Commit();
}

} // namespace tarvell::data

#include "SafeFile.h"

#include "RegularFile.h"
#include "SystemReason.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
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
    return SystemReason(err);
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

// The folder a new file or the temporary file goes into.
Status CheckFolder(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return ErrorFromErrno(ErrorCode::CannotCreate);
    if (!S_ISDIR(st.st_mode))
        return Error{ErrorCode::CannotCreate, SystemText(ENOTDIR)};
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return ErrorFromErrno(ErrorCode::CannotCreate);
    return Ok();
}

// The temporary files a signal must remove. A signal handler reads them, so they live in fixed
// storage: a slot is taken (Filling), holds a path (Kept), and is freed by its owner alone; the
// handler marks a slot Removing while it unlinks the path, and the owner waits for Removed
// before it frees the slot, so a path is never rewritten while the handler reads it.
enum PendingState : int { kFree, kFilling, kKept, kRemoving, kRemoved };

struct PendingSlot {
    std::atomic<int> state{kFree};
    std::array<char, PATH_MAX> path{};
};

std::array<PendingSlot, kMaxPendingFiles> g_pending;
std::array<std::atomic<void (*)()>, 4> g_alsoOnTermination{};

void OnTermination(int signal) {
    RemovePendingFiles();
    // The handler was reset on entry (SA_RESETHAND) and the signal is blocked until it returns:
    // then it ends the process as it would have.
    ::raise(signal);
}

} // namespace

Status CheckOutputFile(const std::string& path, LinkPolicy links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return ErrorFromErrno(ErrorCode::CannotCreate);
        return CheckFolder(FolderOf(path));
    }
    std::string target = path;
    if (S_ISLNK(st.st_mode) && links == LinkPolicy::Refuse)
        return Error{ErrorCode::CannotCreate, kRefusedLink};
    if (S_ISLNK(st.st_mode)) {
        if (::stat(path.c_str(), &st) != 0)
            return errno == ENOENT ? Error{ErrorCode::CannotCreate, kDanglingLink}
                                   : ErrorFromErrno(ErrorCode::CannotCreate);
        target = ResolveTarget(path);
    }
    if (!S_ISREG(st.st_mode))
        return Error{ErrorCode::CannotCreate, kNotRegularFile};
    // A file the user may not write stays as it is, although renaming over it would work.
    if (::access(target.c_str(), W_OK) != 0)
        return ErrorFromErrno(ErrorCode::CannotCreate);
    return CheckFolder(FolderOf(target));
}

int KeepPendingFile(const std::string& path) {
    if (path.size() >= PATH_MAX)
        return -1;
    for (std::size_t i = 0; i < g_pending.size(); ++i) {
        PendingSlot& slot = g_pending[i];
        int expected = kFree;
        if (slot.state.compare_exchange_strong(expected, kFilling)) {
            std::memcpy(slot.path.data(), path.c_str(), path.size() + 1);
            slot.state.store(kKept);
            return static_cast<int>(i);
        }
    }
    return -1;
}

void ReleasePendingFile(int ticket) {
    if (ticket < 0 || ticket >= kMaxPendingFiles)
        return;
    std::atomic<int>& state = g_pending[static_cast<std::size_t>(ticket)].state;
    for (;;) {
        int now = state.load();
        if (now == kRemoving)
            continue; // a handler is unlinking the path: a few instructions
        if (state.compare_exchange_weak(now, kFree))
            return;
    }
}

void RemovePendingFiles() {
    for (PendingSlot& slot : g_pending) {
        int expected = kKept;
        if (slot.state.compare_exchange_strong(expected, kRemoving)) {
            ::unlink(slot.path.data());
            slot.state.store(kRemoved);
        }
    }
    for (const auto& cleanup : g_alsoOnTermination)
        if (void (*call)() = cleanup.load())
            call();
}

void AlsoOnTermination(void (*cleanup)()) {
    for (auto& slot : g_alsoOnTermination) {
        void (*expected)() = nullptr;
        if (slot.compare_exchange_strong(expected, cleanup))
            return;
    }
}

void StopAlsoOnTermination(void (*cleanup)()) {
    for (auto& slot : g_alsoOnTermination) {
        void (*expected)() = cleanup;
        if (slot.compare_exchange_strong(expected, nullptr))
            return;
    }
}

void RemovePendingFilesOnTermination() {
    struct sigaction action {};
    action.sa_handler = OnTermination;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = SA_RESETHAND;
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction old {};
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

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
                                            ChunkWriter writer, LinkPolicy links) {
    if (auto usable = CheckOutputFile(path, links); !usable)
        return usable.error();
    const std::string target = links == LinkPolicy::Follow ? ResolveTarget(path) : path;
    const std::string folder = FolderOf(target);

    struct stat targetStat {};
    const bool targetExists =
        (links == LinkPolicy::Follow ? ::stat(target.c_str(), &targetStat)
                                     : ::lstat(target.c_str(), &targetStat)) == 0;
    const mode_t mode = targetExists ? (targetStat.st_mode & 07777) : newFileMode;

    SafeFileWriter file;
    file.target_ = target;
    file.links_ = links;
    file.writer_ = writer ? std::move(writer) : ChunkWriter(WriteAll);
    // A name of our own in the same folder, so the rename cannot cross file systems. The
    // target's name is cut so that the longest one still leaves room for the additions.
    const std::string base = target.substr(target.find_last_of('/') + 1).substr(0, kTempBaseBytes);
    std::mt19937_64 random(static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ ::getpid()));
    for (int attempt = 0; attempt < 100 && file.fd_ < 0; ++attempt) {
        std::string tempPath =
            folder + "/." + base + ".tmp" + std::to_string(random() % 1000000000);
        file.fd_ =
            ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (file.fd_ >= 0) {
            file.tempPath_ = std::move(tempPath);
            file.pendingTicket_ = KeepPendingFile(file.tempPath_);
        } else if (errno != EEXIST)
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
      target_(std::move(other.target_)), links_(other.links_), writer_(std::move(other.writer_)),
      failure_(std::move(other.failure_)), pendingTicket_(std::exchange(other.pendingTicket_, -1)) {
}

SafeFileWriter& SafeFileWriter::operator=(SafeFileWriter&& other) noexcept {
    if (this != &other) {
        Abandon();
        fd_ = std::exchange(other.fd_, -1);
        tempPath_ = std::exchange(other.tempPath_, {});
        target_ = std::move(other.target_);
        links_ = other.links_;
        writer_ = std::move(other.writer_);
        failure_ = std::move(other.failure_);
        pendingTicket_ = std::exchange(other.pendingTicket_, -1);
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
    // What was checked at Open may have been swapped for a pipe, a device or a link since. The
    // rename replaces a link itself, but one planted under LinkPolicy::Refuse stays as it is.
    if (struct stat st{}; ::lstat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return Fail(Error{ErrorCode::CannotCreate,
                          S_ISLNK(st.st_mode) && links_ == LinkPolicy::Refuse ? kRefusedLink
                                                                              : kNotRegularFile});
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0)
        return Fail(ErrorFromErrno(ErrorCode::CannotCreate));
    tempPath_.clear();
    ReleasePendingFile(std::exchange(pendingTicket_, -1));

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
    ReleasePendingFile(std::exchange(pendingTicket_, -1));
}

Status ReplaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes,
                           const ChunkWriter& writer, LinkPolicy links) {
    auto file = SafeFileWriter::Open(path, 0666, writer, links);
    if (!file)
        return file.error();
    for (std::size_t at = 0; at < bytes.size(); at += kChunkSize)
        if (auto written = file->Write(bytes.subspan(at, std::min(kChunkSize, bytes.size() - at)));
            !written)
            return written;
    return file->Commit();
}

} // namespace tarvell::data

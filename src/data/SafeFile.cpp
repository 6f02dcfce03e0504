#include "SafeFile.h"

#include "FileIdentity.h"
#include "RegularFile.h"
#include "SystemReason.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <random>
#include <string_view>
#include <thread>
#include <utility>

namespace tarvell::data {
namespace {

constexpr std::size_t kChunkSize = 4096;
// A whole replace goes out in pieces this large: a page picture of 18 MB takes 18 writes, not
// 4,500, and a failing write still stops it part way.
constexpr std::size_t kReplacePieceSize = std::size_t{1} << 20;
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

std::string BaseOf(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// Makes the folder's entries (a rename, a new or removed name) durable; a folder that cannot be
// synced is not a failure of the write.
void SyncFolder(const std::string& folder) {
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

// Reads the file behind `fd` from its start, at most kMaxWholeFileBytes; `size` is the size it
// reported, which a growing file may pass.
Result<std::vector<std::uint8_t>> ReadAll(int fd, std::uint64_t size) {
    const auto tooLarge = [] { return Error{ErrorCode::CannotRead, "文件过大"}; };
    if (size > kMaxWholeFileBytes)
        return tooLarge();

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t got = 0;
    for (;;) {
        // The file grew or reports no size: room for more, up to one byte past the limit.
        if (got == bytes.size())
            bytes.resize(got + std::min(kChunkSize, kMaxWholeFileBytes + 1 - got));
        const ssize_t n =
            ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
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

// Hands `bytes` to `writer` in pieces of kChunkSize; false (errno set) at the first that fails.
bool WriteChunks(const ChunkWriter& writer, int fd, std::span<const std::uint8_t> bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += kChunkSize)
        if (!writer(fd, bytes.subspan(at, std::min(kChunkSize, bytes.size() - at))))
            return false;
    return true;
}

// The names of a file's extended attributes, each ended by a zero byte, from `list` (a listxattr
// call); empty where the file system keeps none, nothing when they cannot be listed.
template <class List> std::optional<std::string> AttributeNames(List list) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::optional<std::string>(std::string{}) : std::nullopt;
        std::string names(static_cast<std::size_t>(size), '\0');
        const ssize_t got = list(names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return names;
        }
        if (errno != ERANGE) // ERANGE: an attribute was added since the size was asked
            return std::nullopt;
    }
    return std::nullopt;
}

std::vector<std::string_view> SplitNames(std::string_view names) {
    std::vector<std::string_view> split;
    while (!names.empty()) {
        const std::size_t end = std::min(names.find('\0'), names.size());
        if (end > 0)
            split.push_back(names.substr(0, end));
        names.remove_prefix(std::min(end + 1, names.size()));
    }
    return split;
}

std::optional<std::string> AttributeValue(const std::string& path, const std::string& name) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0)
            return std::nullopt;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

// Gives the file behind `to` exactly the extended attributes of the file at `from`: ACLs live in
// system.posix_acl_access, so they come along; one that the folder's default ACL gave the new
// file is taken away again. False when any could not be read, set or removed.
bool CopyAttributes(const std::string& from, int to) {
    const auto fromNames = AttributeNames(
        [&](char* buffer, std::size_t size) { return ::llistxattr(from.c_str(), buffer, size); });
    const auto toNames = AttributeNames(
        [&](char* buffer, std::size_t size) { return ::flistxattr(to, buffer, size); });
    if (!fromNames || !toNames)
        return false;
    const auto wanted = SplitNames(*fromNames);
    bool kept = true;
    for (const std::string_view name : SplitNames(*toNames))
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end())
            kept = ::fremovexattr(to, std::string(name).c_str()) == 0 && kept;
    for (const std::string_view name : wanted) {
        const std::string key(name);
        const auto value = AttributeValue(from, key);
        kept = value && ::fsetxattr(to, key.c_str(), value->data(), value->size(), 0) == 0 && kept;
    }
    return kept;
}

// Gives the new file behind `to` the owner, group, mode and extended attributes of the file at
// `from` (described by `old`). Whether all of them could be set; only a mode that cannot be set
// at all is a failure.
Result<bool> CarryOver(const std::string& from, const struct stat& old, int to) {
    bool kept = true;
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        // An ordinary user cannot give the file away, but may keep its group if a member of it.
        kept = ::fchown(to, old.st_uid, old.st_gid) == 0;
        if (!kept) {
            // Fortified, fchown's result may not be dropped with a cast; kept stays false.
            [[maybe_unused]] const int groupKept = ::fchown(to, static_cast<uid_t>(-1), old.st_gid);
        }
    }
    kept = CopyAttributes(from, to) && kept;
    // After the attributes: the umask may have narrowed the mode and a new owner clears the
    // set-id bits.
    if (::fchmod(to, old.st_mode & 07777) != 0)
        return ErrorFromErrno(ErrorCode::CannotCreate);
    struct stat now {};
    return ::fstat(to, &now) == 0 && now.st_mode == old.st_mode && now.st_uid == old.st_uid &&
           now.st_gid == old.st_gid && kept;
}

Status WritePieces(SafeFileWriter& file, std::span<const std::uint8_t> bytes,
                   std::size_t pieceSize = kChunkSize) {
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize)
        if (auto written = file.Write(bytes.subspan(at, std::min(pieceSize, bytes.size() - at)));
            !written)
            return written;
    return Ok();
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
    return ReadAll(file->Descriptor(), file->Size());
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
        auto kept = CarryOver(target, targetStat, file.fd_);
        if (!kept)
            return kept.error();
        file.keepsAttributes_ = *kept;
    }
    return file;
}

SafeFileWriter::SafeFileWriter(SafeFileWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), tempPath_(std::exchange(other.tempPath_, {})),
      target_(std::move(other.target_)), links_(other.links_), writer_(std::move(other.writer_)),
      failure_(std::move(other.failure_)), pendingTicket_(std::exchange(other.pendingTicket_, -1)),
      keepsAttributes_(other.keepsAttributes_) {}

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
        keepsAttributes_ = other.keepsAttributes_;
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

    SyncFolder(FolderOf(target_)); // makes the rename itself durable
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
    if (auto written = WritePieces(*file, bytes, kReplacePieceSize); !written)
        return written;
    return file->Commit();
}

namespace {

constexpr auto kLockRetry = std::chrono::milliseconds(20);
// Rounds of PatchFile before a file that keeps changing under it counts as busy.
constexpr int kMaxPatchRounds = 5;

Error Busy() {
    return Error{ErrorCode::CannotCreate, SystemText(EWOULDBLOCK)};
}

std::optional<FileIdentity> IdentityOfDescriptor(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

// An open file descriptor, closed with its owner.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_ = -1;
};

// Writes `bytes` from the start of the file behind `fd`, cuts it to their size and syncs it.
bool WriteFromStart(const ChunkWriter& writer, int fd, std::span<const std::uint8_t> bytes) {
    return ::lseek(fd, 0, SEEK_SET) == 0 && WriteChunks(writer, fd, bytes) &&
           ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
}

// What kept a replace from being tried: nothing, another file renamed to the name, or the bytes
// rewritten by a program that ignores the lock.
enum class Race { None, Moved, Rewritten };

struct Replaced {
    Race race = Race::None;
    Status status = Ok(); // when race is None
};

// A file held under a flock for one read–patch–write (exclusive) or one read (shared). The lock
// belongs to the open file and goes when it is closed; a writer that replaced the file through a
// rename held the lock of the old one until then, so a waiter finds its path naming another file
// and locks that.
class LockedFile {
public:
    static Result<LockedFile> Open(const std::string& path, int lock = LOCK_EX);

    Result<std::vector<std::uint8_t>> Read() const {
        struct stat st {};
        if (::fstat(fd_.Get(), &st) != 0)
            return ErrorFromErrno(ErrorCode::CannotRead);
        return ReadAll(fd_.Get(), st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0);
    }

    // Replaces the file's bytes, which were `before` when read, by `bytes`.
    Replaced Replace(std::span<const std::uint8_t> bytes, const std::vector<std::uint8_t>& before,
                     const ChunkWriter& writer) const;

private:
    LockedFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    bool Names(const std::string& path) const {
        const auto named = IdentityOf(path);
        return named && named == IdentityOfDescriptor(fd_.Get());
    }
    Race RaceSince(const std::string& target, const std::vector<std::uint8_t>& before) const;
    Status RewriteInPlace(const std::string& target, std::span<const std::uint8_t> bytes,
                          const std::vector<std::uint8_t>& before, const ChunkWriter& writer) const;

    std::string path_;
    Descriptor fd_;
};

// Takes the lock (LOCK_EX or LOCK_SH), waiting until `deadline`. A file system without locks is
// written unordered, as it was before there were locks.
Status LockBy(int fd, int lock, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (::flock(fd, lock | LOCK_NB) == 0)
            return Ok();
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return Ok();
        if (std::chrono::steady_clock::now() >= deadline)
            return Busy();
        std::this_thread::sleep_for(kLockRetry);
    }
}

Result<LockedFile> LockedFile::Open(const std::string& path, int lock) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        // A pipe or a device is not opened at all. The file is opened to read only: the lock
        // needs no more, and a file opened for writing signals a write to its watchers when closed.
        if (struct stat st{}; ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return Error{ErrorCode::CannotRead, kNotRegularFile};
        LockedFile file(path, ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (file.fd_.Get() < 0)
            return ErrorFromErrno(ErrorCode::CannotRead);
        if (struct stat st{}; ::fstat(file.fd_.Get(), &st) != 0 || !S_ISREG(st.st_mode))
            return Error{ErrorCode::CannotRead, kNotRegularFile};
        if (auto locked = LockBy(file.fd_.Get(), lock, deadline); !locked)
            return locked.error();
        if (file.Names(path))
            return file;
        if (std::chrono::steady_clock::now() >= deadline)
            return Busy();
    }
}

Race LockedFile::RaceSince(const std::string& target,
                           const std::vector<std::uint8_t>& before) const {
    if (!Names(target))
        return Race::Moved;
    const auto now = Read();
    return now && *now == before ? Race::None : Race::Rewritten;
}

Replaced LockedFile::Replace(std::span<const std::uint8_t> bytes,
                             const std::vector<std::uint8_t>& before,
                             const ChunkWriter& writer) const {
    if (auto usable = CheckOutputFile(path_); !usable)
        return {Race::None, usable};
    const std::string target = ResolveTarget(path_);
    struct stat st {};
    if (::fstat(fd_.Get(), &st) != 0)
        return {Race::None, ErrorFromErrno(ErrorCode::CannotCreate)};
    // A file of more than one name is rewritten in place: a rename would part the names.
    if (st.st_nlink == 1) {
        auto file = SafeFileWriter::Open(target, 0666, writer);
        if (!file)
            return {Race::None, file.error()};
        if (file->KeepsAttributes()) {
            if (auto written = WritePieces(*file, bytes); !written)
                return {Race::None, written};
            // Right before the rename, for programs that ignore the lock.
            if (const Race race = RaceSince(target, before); race != Race::None)
                return {race};
            return {Race::None, file->Commit()};
        }
    }
    if (const Race race = RaceSince(target, before); race != Race::None)
        return {race};
    return {Race::None, RewriteInPlace(target, bytes, before, writer)};
}

// The backup is ".NAME.bak" beside the file (NAME cut as a temporary name is), so that whoever
// finds a file torn by a crash finds its old bytes under a name that says whose they are.
Status LockedFile::RewriteInPlace(const std::string& target, std::span<const std::uint8_t> bytes,
                                  const std::vector<std::uint8_t>& before,
                                  const ChunkWriter& writer) const {
    const Descriptor out(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (out.Get() < 0)
        return ErrorFromErrno(ErrorCode::CannotCreate);
    if (IdentityOfDescriptor(out.Get()) != IdentityOfDescriptor(fd_.Get()))
        return Busy(); // renamed over between the check and the open: a later save will do

    const std::string folder = FolderOf(target);
    std::string name = "."; // built piece by piece: GCC 12 warns wrongly about "." + a string
    name += BaseOf(target).substr(0, kTempBaseBytes);
    name += ".bak";
    const std::string backupPath = folder + "/" + name;
    const Descriptor backup(
        ::open(backupPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (backup.Get() < 0)
        return errno == EEXIST ? Error{ErrorCode::CannotCreate, "备份 " + name + " 已存在，未写入"}
                               : ErrorFromErrno(ErrorCode::CannotCreate);
    if (!WriteChunks(writer, backup.Get(), before) || ::fsync(backup.Get()) != 0) {
        const Error error = ErrorFromErrno(ErrorCode::CannotCreate);
        ::unlink(backupPath.c_str());
        return error;
    }
    SyncFolder(folder); // the backup's name is on disk before the file is touched

    if (!WriteFromStart(writer, out.Get(), bytes)) {
        const Error error = ErrorFromErrno(ErrorCode::CannotCreate);
        if (!WriteFromStart(writer, out.Get(), before))
            return Error{error.code, error.detail + "；原内容在 " + name};
        ::unlink(backupPath.c_str());
        return error;
    }
    ::unlink(backupPath.c_str());
    SyncFolder(folder);
    return Ok();
}

} // namespace

Status PatchFile(const std::string& path, const FilePatch& patch, const ChunkWriter& writer) {
    const ChunkWriter write = writer ? writer : ChunkWriter(WriteAll);
    std::optional<LockedFile> file;
    for (int round = 0; round < kMaxPatchRounds; ++round) {
        if (!file) {
            auto opened = LockedFile::Open(path);
            if (!opened)
                return opened.error();
            file.emplace(std::move(*opened));
        }
        auto bytes = file->Read();
        if (!bytes)
            return bytes.error();
        const std::vector<std::uint8_t> before = *bytes;
        if (auto patched = patch(*bytes); !patched)
            return patched;
        const Replaced replaced = file->Replace(*bytes, before, write);
        if (replaced.race == Race::None)
            return replaced.status;
        if (replaced.race == Race::Moved)
            file.reset();
    }
    return Busy();
}

Result<std::vector<std::uint8_t>> ReadLockedFile(const std::string& path) {
    auto file = LockedFile::Open(path, LOCK_SH);
    if (!file)
        return file.error();
    return file->Read();
}

Status OverwriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (auto usable = CheckOutputFile(path); !usable)
        return usable;
    if (!IdentityOf(path))
        return ReplaceFileContents(path, bytes);
    return PatchFile(path, [&](std::vector<std::uint8_t>& now) {
        now.assign(bytes.begin(), bytes.end());
        return Ok();
    });
}

} // namespace tarvell::data

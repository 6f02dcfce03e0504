#pragma once

#include "RegularFile.h"
#include "Result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tarvell::data {

// Largest file the writers read whole: far more than a measurement file, and little enough
// that reading it cannot exhaust memory.
constexpr std::size_t kMaxWholeFileBytes = std::size_t{64} << 20;

// Reads a whole regular file (RegularFile::Open) of at most kMaxWholeFileBytes; CannotRead with
// the reason on failure.
Result<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path);

// What a write does with a symbolic link at the name it writes.
enum class LinkPolicy {
    Follow, // a path the user typed or chose: the link's target is written, the link stays
    Refuse, // a name the program makes itself: a link there is refused (kRefusedLink) and kept
};

// Whether a file may be written at `path` (CannotCreate with the reason when not): its folder
// exists and may be written, and what is there already is a regular file the user may write,
// also behind a symbolic link when links are followed. Anything else (a pipe, a device, a
// socket, a folder) is refused with kNotRegularFile, a link to nothing with kDanglingLink and,
// under LinkPolicy::Refuse, any link with kRefusedLink, so a write never replaces such an
// entry. SafeFileWriter::Open checks this itself; commands check early with it.
Status CheckOutputFile(const std::string& path, LinkPolicy links = LinkPolicy::Follow);

// Writes the bytes of one chunk to a descriptor; returns false (errno set) on failure.
// Replaceable so tests can make a write fail half way.
using ChunkWriter = std::function<bool(int fd, std::span<const std::uint8_t> chunk)>;

// A file written piece by piece that replaces the file at a path in one step: the pieces go to
// a temporary file in the same folder, which Commit flushes to disk and renames over the
// target. Until then the target is untouched; a writer that fails or is destroyed without
// Commit removes its temporary file. Failures are CannotCreate with the system's reason.
class SafeFileWriter {
public:
    // A new file gets `newFileMode` less the umask; one that exists keeps its mode and, as far
    // as the process may set them, its owner, group and extended attributes (ACLs among them).
    // A symbolic link is followed (the link stays) or refused, as `links` says; under Refuse
    // the rename replaces the name itself, never what a link planted since points to.
    static Result<SafeFileWriter> Open(const std::string& path, mode_t newFileMode = 0666,
                                       ChunkWriter writer = {},
                                       LinkPolicy links = LinkPolicy::Follow);

    SafeFileWriter(SafeFileWriter&& other) noexcept;
    SafeFileWriter& operator=(SafeFileWriter&& other) noexcept;
    ~SafeFileWriter();

    // Appends the bytes, handed to the chunk writer in one piece. After a failure the writer is
    // abandoned: every later call returns the same reason.
    Status Write(std::span<const std::uint8_t> bytes);
    // Flushes the file to disk, renames it over the target and syncs the folder.
    Status Commit();

    // Whether the new file carries everything of the one it replaces (owner, group, mode,
    // extended attributes); always true for a new file.
    bool KeepsAttributes() const { return keepsAttributes_; }

private:
    SafeFileWriter() = default;
    Status Fail(Error error);
    void Abandon();

    int fd_ = -1;
    std::string tempPath_; // empty once renamed or removed
    std::string target_;
    LinkPolicy links_ = LinkPolicy::Follow;
    ChunkWriter writer_;
    std::optional<Error> failure_;
    int pendingTicket_ = -1;
    bool keepsAttributes_ = true;
};

// Temporary files that a signal must not leave behind: SafeFileWriter keeps its own here while
// it is open. Both are safe against a signal handler running at any moment; a path that does
// not fit (more than kMaxPendingFiles at once) is not kept. Keep returns a ticket for Release,
// or -1 when the path was not kept.
inline constexpr int kMaxPendingFiles = 16;
int KeepPendingFile(const std::string& path);
void ReleasePendingFile(int ticket);

// Removes the pending temporary files, then calls the functions of AlsoOnTermination (a loaded
// library's own cleanup). Async-signal-safe.
void RemovePendingFiles();
// A function RemovePendingFiles calls as well (up to four); Stop takes it out again.
void AlsoOnTermination(void (*cleanup)());
void StopAlsoOnTermination(void (*cleanup)());

// Makes SIGINT and SIGTERM remove the pending temporary files before they end the process as
// they would have without.
void RemovePendingFilesOnTermination();

// Replaces the file at `path` with `bytes` through a SafeFileWriter, in pieces of 1 MiB.
Status ReplaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes,
                           const ChunkWriter& writer = {}, LinkPolicy links = LinkPolicy::Follow);

// How long a writer waits for another writer's lock on a file before it gives up.
inline constexpr std::chrono::milliseconds kLockWait{2000};

// Changes the bytes of a file, read under the file's lock; a refusal leaves the file as it was.
using FilePatch = std::function<Status(std::vector<std::uint8_t>& bytes)>;

// One guarded read–patch–write of the file at `path` (a symbolic link is followed). The file is
// locked (flock, exclusive) from the read to the replace, so every PatchFile on one file, in this
// process or another, runs after the other and none loses another's bytes: a writer that waits
// for a file another writer has replaced meanwhile locks the new one. The lock is waited for up
// to kLockWait, then the save fails as busy (CannotCreate, SystemReason(EWOULDBLOCK)). Bytes
// changed under the lock by a program that ignores it are read and patched again.
//
// The file keeps what it was: it is replaced through a temporary file (SafeFileWriter) when the
// new one can carry its owner, group, mode and extended attributes, and rewritten in place
// otherwise (another owner's file, an attribute that cannot be set, more than one hard link). An
// in-place rewrite first copies the old bytes to ".NAME.bak" beside the file (synced), writes and
// syncs the new bytes, then removes the copy: a crash leaves the old or the new file and at worst
// that copy. A failure puts the old bytes back; when even that fails the copy stays and the
// reason names it. An existing ".NAME.bak" (left by such a crash) is never overwritten: the save
// is refused until it is dealt with. `writer` writes every piece (tests make it fail).
Status PatchFile(const std::string& path, const FilePatch& patch, const ChunkWriter& writer = {});

// Reads a whole file (as ReadWholeFile) under a shared lock, so that a writer rewriting it in
// place is not read half way; readers do not wait for each other.
Result<std::vector<std::uint8_t>> ReadLockedFile(const std::string& path);

// Writes `bytes` over the file at `path`, a destination the user chose: an existing file is
// replaced as PatchFile replaces it (under its lock, keeping what it was), a new one created as
// ReplaceFileContents creates it. Refusals are those of CheckOutputFile.
Status OverwriteFile(const std::string& path, std::span<const std::uint8_t> bytes);

} // namespace tarvell::data

/*
 * Tests replacing and reading whole files on a real file system. A replacement is collected in a
 * temporary file in the target's folder and takes the target's name at Commit, so the tests look
 * at the target, the folder listing and the reported reason after success, failure, a dropped
 * writer and a signal. Others cover targets that must be refused, such as pipes, devices and
 * links, and the size limit of ReadWholeFile. ChunkWriter stands in for the system's write, so a
 * full disk can be imitated.
 */
#include "data/SafeFile.h"

#include "data/RegularFile.h"
#include "data/SystemReason.h"
#include "support/PtBuilder.h"
#include "support/SpecialFiles.h"
#include "support/TempFolder.h"
#include "support/WithoutRights.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace tarvell::data {
namespace {

using test::MakeSocket;
using test::PtBuilder;
using test::ReadBytes;
using test::TypeAt;

// Byte i is seed + 13 * i modulo 256, so seed 1 gives 1, 14, 27 and so on. Two seeds below 256
// give patterns that differ at every position, which lets a test tell old content from new at any
// byte.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 13);
    return bytes;
}

// A picture page is written in a few large pieces, not thousands of small ones; a piece that
// fails part way leaves the target as it was.
TEST(ReplaceFileContents, WritesLargePiecesAndAFailureHalfWayLeavesTheTargetAsItWas) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    // One MiB is the largest piece, so this size is split into 1048576, 1048576 and 7168 bytes.
    const std::size_t size = 2 * kMiB + 7168; // three pieces
    test::TempFolder folder;
    const auto original = Pattern(7168, 1);
    PtBuilder::WriteBytes(folder / "a.pt", original);

    // The number is the piece that fails, counted from 1; 0 never matches. The order matters, as
    // the first round creates the b.bmp that the second must leave alone.
    for (const int failing : {0, 2}) {
        SCOPED_TRACE(failing == 0 ? "all written" : "second piece fails");
        std::vector<std::size_t> pieces;
        const ChunkWriter writer = [&](int fd, std::span<const std::uint8_t> chunk) {
            pieces.push_back(chunk.size());
            if (static_cast<int>(pieces.size()) == failing) {
                (void)!::write(fd, chunk.data(), chunk.size() / 2); // as a full disk does
                // Set after the partial write, which may change errno itself. The writer reports
                // its reason through errno, and the status is expected to carry it.
                errno = ENOSPC;
                return false;
            }
            return ::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
        };
        // The seeds are 9 and 11, so the second round's bytes differ everywhere from those already
        // in the file.
        const auto bytes = Pattern(size, static_cast<std::uint8_t>(9 + failing));
        const Status status = ReplaceFileContents(folder / "b.bmp", bytes, writer);
        if (failing == 0) {
            ASSERT_TRUE(status.ok()) << status.error().detail;
            EXPECT_EQ(pieces, (std::vector<std::size_t>{kMiB, kMiB, 7168}));
            EXPECT_EQ(ReadBytes(folder / "b.bmp"), bytes);
            continue;
        }
        ASSERT_FALSE(status.ok());
        // No third piece is tried once the second has failed.
        EXPECT_EQ(pieces.size(), 2u);
        EXPECT_EQ(status.error().code, ErrorCode::CannotCreate);
        EXPECT_EQ(status.error().detail, tarvell::data::SystemReason(ENOSPC));
        EXPECT_EQ(ReadBytes(folder / "b.bmp"), Pattern(size, 9)) << "the earlier file changed";
    }

    // Over a measurement file the same: it keeps every byte.
    int calls = 0;
    // Fails at once without writing, and counts the calls to show that 7168 bytes are passed in
    // one piece and not tried again.
    const ChunkWriter failFirst = [&](int, std::span<const std::uint8_t>) {
        ++calls;
        errno = ENOSPC;
        return false;
    };
    const Status status = ReplaceFileContents(folder / "a.pt", Pattern(7168, 9), failFirst);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(status.error().detail, tarvell::data::SystemReason(ENOSPC));
    EXPECT_EQ(ReadBytes(folder / "a.pt"), original);
    // Neither failure left a temporary file in the folder.
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"a.pt", "b.bmp"}));
}

// Replacing a file by renaming gives it a new inode, so the mode and the extended attributes have
// to be carried over from the old one. Writing through a link must change the file it points to
// and keep the link.
TEST(ReplaceFileContents, KeepsPermissionsAttributesAndFollowsLinks) {
    test::TempFolder folder;
    PtBuilder::WriteBytes(folder / "a.pt", Pattern(100, 1));
    ASSERT_EQ(::chmod((folder / "a.pt").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("a.pt", (folder / "link.pt").c_str()), 0);

    // Not every file system supports user attributes. If setting one fails here, the check further
    // down is skipped and the rest of the test still runs.
    const bool attributes = ::setxattr((folder / "a.pt").c_str(), "user.note", "kept", 4, 0) == 0;
    ASSERT_TRUE(ReplaceFileContents(folder / "link.pt", Pattern(50, 2)).ok());

    EXPECT_EQ(ReadBytes(folder / "a.pt"), Pattern(50, 2));
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it and report the file behind it.
    ASSERT_EQ(::lstat((folder / "link.pt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat((folder / "a.pt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (attributes) { // where the file system keeps them
        // The attribute is stored as four bytes without a closing zero; the zeroed buffer supplies
        // it for the string comparison.
        char value[8] = {};
        EXPECT_EQ(::getxattr((folder / "a.pt").c_str(), "user.note", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"a.pt", "link.pt"}));
}

// With 255 bytes the name is already at the limit, so a temporary name made by adding something to
// it would be refused by the system. The temporary name must not grow with the target's.
TEST(ReplaceFileContents, WorksForTheLongestFileName) {
    test::TempFolder folder;
    const std::string name = std::string(252, 'n') + ".pt"; // 255 bytes, the most a name holds
    PtBuilder::WriteBytes(folder / name, Pattern(100, 1));
    const Status status = ReplaceFileContents(folder / name, Pattern(100, 2));
    ASSERT_TRUE(status.ok()) << status.error().detail;
    EXPECT_EQ(ReadBytes(folder / name), Pattern(100, 2));
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{name});
}

// A read-only folder stops the temporary file and the rename by itself. A read-only file in a
// writable folder does not, because renaming over it needs rights to the folder alone, so the
// file's own permission has to be checked as well.
TEST(ReplaceFileContents, RefusesWhatTheUserMayNotWrite) {
    for (const bool readOnlyFolder : {true, false}) {
        SCOPED_TRACE(readOnlyFolder ? "read-only folder" : "read-only file");
        test::TempFolder folder;
        const auto original = Pattern(300, 4);
        PtBuilder::WriteBytes(folder / "a.pt", original);
        const std::string locked = readOnlyFolder ? folder / "" : folder / "a.pt";
        // 0500 takes away the owner's right to write. It is given back after the save, before the
        // results are compared.
        ASSERT_EQ(::chmod(locked.c_str(), 0500), 0);
        // Root is not held back by permission bits, so the save goes through RunWithoutRights; its
        // outcome comes back as text and is compared as text.
        const auto refusal = test::RunWithoutRights(folder / "", [&] {
            return test::StatusText(ReplaceFileContents(folder / "a.pt", Pattern(300, 5)));
        });
        ::chmod(locked.c_str(), 0700);
        EXPECT_EQ(refusal, test::StatusText(Error{ErrorCode::CannotCreate,
                                                  tarvell::data::SystemReason(EACCES)}));
        EXPECT_EQ(ReadBytes(folder / "a.pt"), original);
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"a.pt"});
    }
}

// What is not a regular file, also behind a link, is refused before anything is written and
// stays what it was; run as root, a rename would have replaced /dev/null.
TEST(ReplaceFileContents, RefusesWhatIsNotARegularFileAndLeavesItAsItWas) {
    test::TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    ASSERT_TRUE(MakeSocket(folder / "socket"));
    ASSERT_EQ(::mkdir((folder / "folder").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((folder / "pipe").c_str(), (folder / "to-pipe").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", (folder / "to-null").c_str()), 0);
    // The link's target does not exist. This has a reason of its own, kDanglingLink, apart from a
    // target of the wrong kind.
    ASSERT_EQ(::symlink((folder / "nothing").c_str(), (folder / "dangling").c_str()), 0);
    const auto entries = folder.Entries();
    const struct {
        std::string name;
        std::string reason;
    } cases[] = {
        {"pipe", kNotRegularFile},    {"socket", kNotRegularFile},  {"folder", kNotRegularFile},
        {"to-pipe", kNotRegularFile}, {"to-null", kNotRegularFile}, {"dangling", kDanglingLink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const mode_t type = TypeAt(folder / c.name);
        // The check made in advance and the replacement itself must agree on both the code and the
        // reason, so that a caller who asks first gets the same answer.
        for (const Status& refused : {CheckOutputFile(folder / c.name),
                                      ReplaceFileContents(folder / c.name, Pattern(10, 1))}) {
            ASSERT_FALSE(refused.ok());
            EXPECT_EQ(refused.error().code, ErrorCode::CannotCreate);
            EXPECT_EQ(refused.error().detail, c.reason);
        }
        EXPECT_EQ(TypeAt(folder / c.name), type);
        EXPECT_EQ(folder.Entries(), entries);
    }
    // The targets are checked by themselves, because TypeAt on a link reports the link and would
    // not show that the device or the pipe behind it was replaced.
    EXPECT_EQ(TypeAt("/dev/null"), S_IFCHR);
    EXPECT_EQ(TypeAt(folder / "pipe"), S_IFIFO);
}

// A name the program makes itself (the picture beside a .pt) may have been planted as a link to
// another user's file, another test or nothing: under LinkPolicy::Refuse the link and what it
// points to stay as they were, also when the link appears between Open and Commit.
TEST(ReplaceFileContents, RefusedLinksAndWhatTheyPointToStayAsTheyWere) {
    test::TempFolder folder;
    const auto other = Pattern(200, 3);
    PtBuilder::WriteBytes(folder / "P2.pt", other);
    ASSERT_EQ(::symlink("P2.pt", (folder / "to-file.bmp").c_str()), 0);
    ASSERT_EQ(::symlink((folder / "nothing").c_str(), (folder / "dangling.bmp").c_str()), 0);
    const auto entries = folder.Entries();
    // The check, the complete replacement and Open must each refuse on their own, both for a link
    // to an existing file and for one that leads nowhere.
    for (const std::string name : {"to-file.bmp", "dangling.bmp"}) {
        SCOPED_TRACE(name);
        // Open returns a writer or an error, so it is turned into a plain Status below to go
        // through the same loop. A writer that did open would become a success and fail the first
        // assertion.
        auto opened = SafeFileWriter::Open(folder / name, 0666, {}, LinkPolicy::Refuse);
        for (const Status& refused :
             {CheckOutputFile(folder / name, LinkPolicy::Refuse),
              ReplaceFileContents(folder / name, Pattern(10, 1), {}, LinkPolicy::Refuse),
              opened ? Status(Done{}) : Status(opened.error())}) {
            ASSERT_FALSE(refused.ok());
            EXPECT_EQ(refused.error().code, ErrorCode::CannotCreate);
            EXPECT_EQ(refused.error().detail, kRefusedLink);
        }
        EXPECT_EQ(TypeAt(folder / name), S_IFLNK);
    }

    // Nothing has this name yet, so Open and Write succeed. The link is created only afterwards,
    // which means Commit has to look at the name again and cannot rely on what Open found.
    auto late = SafeFileWriter::Open(folder / "late.bmp", 0666, {}, LinkPolicy::Refuse);
    ASSERT_TRUE(late.ok()) << late.error().detail;
    ASSERT_TRUE(late->Write(Pattern(10, 1)).ok());
    ASSERT_EQ(::symlink("P2.pt", (folder / "late.bmp").c_str()), 0);
    const Status committed = late->Commit();
    ASSERT_FALSE(committed.ok());
    EXPECT_EQ(committed.error().detail, kRefusedLink);
    EXPECT_EQ(TypeAt(folder / "late.bmp"), S_IFLNK);

    EXPECT_EQ(ReadBytes(folder / "P2.pt"), other);
    auto withLate = entries;
    withLate.push_back("late.bmp");
    // Entries are compared in sorted order, so the added name has to be moved to its place.
    std::sort(withLate.begin(), withLate.end());
    EXPECT_EQ(folder.Entries(), withLate);

    // A plain file at the name is written as before.
    PtBuilder::WriteBytes(folder / "P1.bmp", Pattern(30, 1));
    ASSERT_TRUE(
        ReplaceFileContents(folder / "P1.bmp", Pattern(40, 2), {}, LinkPolicy::Refuse).ok());
    EXPECT_EQ(ReadBytes(folder / "P1.bmp"), Pattern(40, 2));
}

// Ended by SIGTERM or SIGINT while it writes, a program leaves the old file and no temporary one,
// and still ends as the signal ends it.
TEST(SafeFileWriter, ASignalThatEndsTheProgramTakesTheTemporaryFileAlong) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        test::TempFolder folder;
        const auto original = Pattern(300, 4);
        PtBuilder::WriteBytes(folder / "a.doc", original);
        // The child reports through this pipe that its data is written; without it the signal
        // could arrive before there is a temporary file.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Installed in the child alone, so the test program keeps its own signal handling.
            RemovePendingFilesOnTermination();
            auto file = SafeFileWriter::Open(folder / "a.doc");
            // The writer stays open and uncommitted while the child waits in the endless loop. Its
            // destructor never runs, so the removal must come from the handling of the signal.
            const bool written = file.ok() && file->Write(Pattern(9000, 3)).ok();
            (void)!::write(ready[1], written ? "y" : "n", 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char answer = 0;
        // The parent has closed its own write end, so if the child dies before answering, the read
        // returns 0 and the test fails instead of waiting for ever.
        ASSERT_EQ(::read(ready[0], &answer, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(answer, 'y');
        // The two entries are a.doc and the temporary file, which shows that there is something to
        // remove when the signal comes.
        EXPECT_EQ(folder.Entries().size(), 2u) << "no temporary file while writing";
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // WIFSIGNALED is true only if the signal itself ended the child; a handler that cleaned up
        // and called exit would fail here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"a.doc"});
        EXPECT_EQ(ReadBytes(folder / "a.doc"), original);
    }
}

TEST(SafeFileWriter, PiecesAppearTogetherAtCommitWithTheModeAskedFor) {
    test::TempFolder folder;
    // The mask is set only around Open and put back before anything is asserted. It takes 027 away
    // from 0644, leaving the 0640 expected at the end, so the mode depends on the mask at Open and
    // not on the one at Commit.
    const mode_t savedMask = ::umask(027);
    auto file = SafeFileWriter::Open(folder / "new.doc", 0644);
    ::umask(savedMask);
    ASSERT_TRUE(file.ok()) << file.error().detail;
    ASSERT_TRUE(file->Write(Pattern(5000, 2)).ok());
    ASSERT_TRUE(file->Write(Pattern(3, 7)).ok());
    ASSERT_EQ(folder.Entries().size(), 1u);
    EXPECT_NE(folder.Entries()[0], "new.doc"); // only the temporary file so far

    ASSERT_TRUE(file->Commit().ok());
    // Two writes of different length must follow each other in the file without a gap: 5000 bytes,
    // then 3.
    auto expected = Pattern(5000, 2);
    const auto tail = Pattern(3, 7);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(ReadBytes(folder / "new.doc"), expected);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"new.doc"});
    struct stat st {};
    ASSERT_EQ(::stat((folder / "new.doc").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(SafeFileWriter, WriterGivenUpLeavesTheTargetAsItWas) {
    test::TempFolder folder;
    const auto original = Pattern(300, 4);
    PtBuilder::WriteBytes(folder / "a.doc", original);
    {
        // The writer leaves this scope without a Commit, and its destructor has to remove the
        // temporary file.
        auto dropped = SafeFileWriter::Open(folder / "a.doc");
        ASSERT_TRUE(dropped.ok());
        ASSERT_TRUE(dropped->Write(Pattern(9000, 3)).ok());
    }
    EXPECT_EQ(ReadBytes(folder / "a.doc"), original);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"a.doc"});

    // A failed piece ends the writer: later calls give the same reason and change nothing.
    const ChunkWriter full = [](int, std::span<const std::uint8_t>) {
        errno = ENOSPC;
        return false;
    };
    auto failing = SafeFileWriter::Open(folder / "a.doc", 0666, full);
    ASSERT_TRUE(failing.ok());
    EXPECT_FALSE(failing->Write(Pattern(10, 1)).ok());
    // The temporary file is already gone after the failed write, while the writer still exists.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"a.doc"});
    // Commit must fail as well; otherwise a caller who ignored the failed write would put an
    // incomplete file in place of the old one.
    for (const Status& later : {failing->Write(Pattern(10, 1)), failing->Commit()}) {
        ASSERT_FALSE(later.ok());
        EXPECT_EQ(later.error().detail, tarvell::data::SystemReason(ENOSPC));
    }
    EXPECT_EQ(ReadBytes(folder / "a.doc"), original);
}

// An empty file is a success with no bytes, not an error.
TEST(ReadWholeFile, ReadsEveryByte) {
    test::TempFolder folder;
    PtBuilder::WriteBytes(folder / "big", Pattern(100000, 3));
    PtBuilder::WriteBytes(folder / "empty", {});
    auto big = ReadWholeFile(folder / "big");
    ASSERT_TRUE(big.ok());
    EXPECT_EQ(*big, Pattern(100000, 3));
    auto empty = ReadWholeFile(folder / "empty");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());
}

TEST(ReadWholeFile, RefusesAFileTooLargeToHold) {
    test::TempFolder folder;
    PtBuilder::WriteBytes(folder / "huge", {});
    // truncate sets the length without storing data, so the file takes hardly any disk space. One
    // byte over the limit is refused, and below the limit itself is still accepted.
    ASSERT_EQ(::truncate((folder / "huge").c_str(), kMaxWholeFileBytes + 1), 0); // sparse
    const auto result = ReadWholeFile(folder / "huge");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, ErrorCode::CannotRead);
    ASSERT_EQ(::truncate((folder / "huge").c_str(), kMaxWholeFileBytes), 0);
    EXPECT_TRUE(ReadWholeFile(folder / "huge").ok());
}

// Opening a pipe for reading normally blocks until somebody writes to it, and /dev/zero has no
// end, so either could hang a reader that does not check the file's type first.
TEST(ReadWholeFile, RefusesWhatIsNotAFileWithoutWaiting) {
    test::TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    for (const std::string& path : {folder / "pipe", std::string("/dev/zero"), folder / ""}) {
        SCOPED_TRACE(path);
        const auto result = ReadWholeFile(path);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, ErrorCode::CannotRead);
    }
}

} // namespace
} // namespace tarvell::data

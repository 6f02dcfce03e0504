#include "data/FileData.h"
#include "data/PtLayout.h"
#include "data/PtWriters.h"
#include "data/SafeFile.h"
#include "data/SystemReason.h"

#include "support/PtBuilder.h"
#include "support/TempFolder.h"
#include "support/WithoutRights.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tarvell::data {
namespace {

using test::PtBuilder;
using test::ReadBytes;

// A measurement file whose samples tell it apart from one made with another `seed`.
std::vector<std::uint8_t> Recording(std::int16_t seed) {
    PtBuilder b;
    for (auto& channel : b.samples)
        for (std::size_t k = 0; k < 64; ++k)
            channel.push_back(static_cast<std::int16_t>(seed + 3 * static_cast<int>(k)));
    return b.Build();
}

AnalysisBlock Block(std::int32_t waveSpeed) {
    AnalysisBlock block;
    block.channels[0].topIndex = 12;
    block.channels[0].topSet = 1;
    block.selectedChannel = 0;
    block.waveSpeed = waveSpeed;
    return block;
}

ReportInfo Info(const std::string& title) {
    ReportInfo info;
    info.title = title;
    info.unit = "检测站";
    return info;
}

std::unique_ptr<FileData> Load(const std::string& path) {
    auto record = std::make_unique<FileData>();
    return record->LoadFromFile(path).ok() ? std::move(record) : nullptr;
}

// A child process that holds the lock on a file until Release.
class LockHolder {
public:
    explicit LockHolder(const std::string& path) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(release[1]);
            const int fd = ::open(path.c_str(), O_RDONLY);
            const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
            (void)!::write(ready[1], locked ? "y" : "n", 1);
            char ignored = 0;
            (void)!::read(release[0], &ignored, 1);
            ::_exit(0);
        }
        char answer = 0;
        locked_ = child_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
    }
    ~LockHolder() { Release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool Locked() const { return locked_; }
    void Release() {
        if (release_ >= 0)
            ::close(std::exchange(release_, -1));
        if (child_ > 0)
            ::waitpid(std::exchange(child_, -1), nullptr, 0);
    }

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool locked_ = false;
};

// The analysis save of the window racing a metadata save (tarvell-cli meta) on one file, in two
// processes: whichever comes second must build on the first, so both patches are in the file
// after every round. A file with a second name is rewritten in place, the other replaced.
TEST(GuardedWrite, AnalysisAndMetadataSavesRacingBothSurvive) {
    for (const bool hardLinked : {false, true}) {
        SCOPED_TRACE(hardLinked ? "hard-linked file" : "plain file");
        test::TempFolder folder;
        const std::string path = folder / "P1.pt";
        const auto image = Recording(5);
        int lost = 0;
        for (int round = 0; round < 50; ++round) {
            PtBuilder::WriteBytes(path, image);
            if (hardLinked && round == 0) {
                ASSERT_EQ(::link(path.c_str(), (folder / "other.pt").c_str()), 0);
            }
            int go[2];
            ASSERT_EQ(::pipe(go), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(go[1]);
                char ignored = 0;
                (void)!::read(go[0], &ignored, 1);
                const bool saved = round % 2 == 0
                                       ? SaveReportInfo(path, Info("标题")).ok()
                                       : !SaveReportInfoBatch(std::span(&path, 1), Info("标题"))
                                              .failure.has_value();
                ::_exit(saved ? 0 : 1);
            }
            ::close(go[0]);
            ::close(go[1]); // both start now
            const Status analysed = SaveAnalysisAs(path, path, Block(4000 + round), image);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(analysed.ok()) << analysed.error().detail;
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;

            const auto record = Load(path);
            ASSERT_TRUE(record);
            if (record->analysedFlag != 1 || record->waveSpeed != 4000 + round ||
                record->hasReportInfo != 1 || record->reportInfo.title != "标题")
                ++lost;
        }
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(folder.Entries().size(), hardLinked ? 2u : 1u);
        if (hardLinked) {
            EXPECT_EQ(ReadBytes(folder / "other.pt"), ReadBytes(path));
        }
    }
}

// Another test copied over the open file between its load and its save, by a copy into the file
// or by a rename: the save is refused and the file keeps the other test byte for byte. The same
// test with other analysis bytes (a save from elsewhere) is still the open recording.
TEST(GuardedWrite, ARecordingCopiedOverTheFileIsNotSavedInto) {
    const auto loaded = Recording(5);
    auto sameTestOtherAnalysis = loaded;
    PtBuilder::Put(sameTestOtherAnalysis, pt::kWaveSpeed, std::int32_t{3333});
    PtBuilder::Put(sameTestOtherAnalysis, pt::kAnalysedFlag, std::int32_t{1});
    auto sameTestLonger = loaded;
    sameTestLonger.resize(loaded.size() + 32, 0x5a); // past the record, as ReadPtImage leaves off
    const auto otherTest = Recording(9);
    const struct {
        const char* name;
        std::vector<std::uint8_t> onDisk;
        bool byRename;
        bool saved;
    } cases[] = {
        {"another test copied in", otherTest, false, false},
        {"another test renamed over", otherTest, true, false},
        {"the same test saved elsewhere", sameTestOtherAnalysis, false, true},
        {"the same test with bytes past the record", sameTestLonger, false, true},
    };
    for (const auto& c : cases) {
        for (const bool toOtherFile : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (toOtherFile ? ", saved as" : ", saved"));
            test::TempFolder folder;
            const std::string path = folder / "P1.pt";
            PtBuilder::WriteBytes(path, loaded);
            if (c.byRename) {
                PtBuilder::WriteBytes(folder / "P9.pt", c.onDisk);
                ASSERT_EQ(::rename((folder / "P9.pt").c_str(), path.c_str()), 0);
            } else {
                PtBuilder::WriteBytes(path, c.onDisk);
            }
            const std::string dest = toOtherFile ? folder / "copy.pt" : path;

            const Status status = SaveAnalysisAs(path, dest, Block(4321), loaded);

            if (c.saved) {
                ASSERT_TRUE(status.ok()) << status.error().detail;
                const auto record = Load(dest);
                ASSERT_TRUE(record);
                EXPECT_EQ(record->waveSpeed, 4321);
                continue;
            }
            ASSERT_FALSE(status.ok());
            EXPECT_EQ(status.error().code, ErrorCode::RecordingChanged);
            EXPECT_EQ(ReadBytes(path), c.onDisk);
            EXPECT_EQ(folder.Entries(), std::vector<std::string>{"P1.pt"});
        }
    }
}

// A program that ignores the lock (cp, mv) puts another test at the name while a patch is being
// made: the patch is made again on what the file holds now, so the other test's bytes are
// patched, never replaced by the first test's.
TEST(GuardedWrite, BytesChangedDuringThePatchArePatchedAgain) {
    for (const bool byRename : {false, true}) {
        SCOPED_TRACE(byRename ? "renamed over" : "copied in");
        test::TempFolder folder;
        const std::string path = folder / "P1.pt";
        PtBuilder::WriteBytes(path, Recording(5));
        auto expected = Recording(9);
        PtBuilder::Put(expected, pt::kWaveSpeed, std::int32_t{4444});
        int runs = 0;
        const Status status = PatchFile(path, [&](std::vector<std::uint8_t>& bytes) {
            if (++runs == 1) {
                PtBuilder::WriteBytes(byRename ? folder / "P9.pt" : path, Recording(9));
                if (byRename)
                    ::rename((folder / "P9.pt").c_str(), path.c_str());
            }
            PtBuilder::Put(bytes, pt::kWaveSpeed, std::int32_t{4444});
            return Ok();
        });
        ASSERT_TRUE(status.ok()) << status.error().detail;
        EXPECT_EQ(runs, 2);
        EXPECT_EQ(ReadBytes(path), expected);
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"P1.pt"});
    }
}

// The binary form of a POSIX access ACL (what setfacl stores in system.posix_acl_access): the
// owner, the group and others as the mode says, and one more user, who may read.
std::string AccessAcl(uid_t reader) {
    struct Entry {
        std::uint16_t tag;
        std::uint16_t perm;
        std::uint32_t id;
    };
    constexpr std::uint32_t kUndefined = 0xffffffff;
    const Entry entries[] = {{0x01, 6, kUndefined},
                             {0x02, 4, reader},
                             {0x04, 6, kUndefined},
                             {0x10, 6, kUndefined},
                             {0x20, 4, kUndefined}};
    std::string acl(4, '\0');
    const std::uint32_t version = 2;
    std::memcpy(acl.data(), &version, 4);
    for (const Entry& entry : entries)
        acl.append(reinterpret_cast<const char*>(&entry), sizeof entry);
    return acl;
}

std::optional<std::string> Attribute(const std::string& path, const char* name) {
    char value[256];
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    if (size < 0)
        return std::nullopt;
    return std::string(value, static_cast<std::size_t>(size));
}

// A save keeps the file what it was: owner, group, mode, ACL and other extended attributes, and
// both names of a file with two, whether the save writes what it read or an image from memory
// over a file the user chose. Saved by the superuser (who can give the new file its owner)
// and by an ordinary member of the file's group saving another owner's file (who cannot, so the
// file is rewritten in place). The users need not exist; making them takes the superuser.
TEST(GuardedWrite, ASaveKeepsOwnerGroupModeAttributesAndLinks) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "setting up another owner takes the superuser";
    constexpr uid_t kOwner = 4101;
    constexpr uid_t kSaver = 4102;
    constexpr uid_t kReader = 4103;
    constexpr gid_t kGroup = 4104;
    for (const bool bySuperuser : {true, false}) {
        SCOPED_TRACE(bySuperuser ? "superuser" : "group member");
        test::TempFolder folder;
        ASSERT_EQ(::chown(folder.Path().c_str(), kSaver, kSaver), 0);
        const std::string path = folder / "P1.pt";
        const std::string link = folder / "P1-link.pt";
        const auto image = Recording(5);
        PtBuilder::WriteBytes(path, image);
        ASSERT_EQ(::chown(path.c_str(), kOwner, kGroup), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
        const std::string acl = AccessAcl(kReader);
        if (::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
            ::setxattr(path.c_str(), "user.tarvell.note", "kept", 4, 0) != 0)
            GTEST_SKIP() << "no ACLs or user attributes here: " << std::strerror(errno);
        ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);

        const auto saves = [&] { // one after the other, in this order
            std::string results = test::StatusText(SaveAnalysisImage(image, path, Block(4000)));
            results += "|" + test::StatusText(SaveAnalysisAs(path, path, Block(4777), image));
            results += "|" + test::StatusText(SaveReportInfo(path, Info("标题")));
            return results;
        };
        const auto saved =
            bySuperuser ? std::optional(saves()) : test::RunAsUser(kSaver, kSaver, {kGroup}, saves);
        EXPECT_EQ(saved, "ok|ok|ok");

        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kOwner);
        EXPECT_EQ(st.st_gid, kGroup);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
        EXPECT_EQ(st.st_nlink, 2u);
        EXPECT_EQ(Attribute(path, "system.posix_acl_access"), acl);
        EXPECT_EQ(Attribute(path, "user.tarvell.note"), "kept");
        const auto record = Load(link);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->waveSpeed, 4777);
        EXPECT_EQ(record->reportInfo.title, "标题");
        EXPECT_EQ(ReadBytes(link), ReadBytes(path));
        EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"P1-link.pt", "P1.pt"}));
    }
}

// An in-place rewrite (here of a file with two names) that fails at some piece: the old bytes
// come back and the backup goes; when even putting them back fails, the backup holds them and
// the reason names it. A backup left from before is never written over. Pieces are 4 KiB, so
// for a 7168-byte file calls 1-2 write the backup, 3-4 the new bytes, 5-6 the old ones back.
TEST(GuardedWrite, AnInPlaceRewriteThatFailsLeavesTheOldBytesOrTheBackup) {
    const auto before = Recording(5);
    auto after = before;
    PtBuilder::Put(after, pt::kWaveSpeed, std::int32_t{4242});
    const struct {
        const char* name;
        int firstFailing; // 0: none
        int lastFailing;
        bool backupLeft;
    } cases[] = {
        {"backup fails", 1, 1, false},
        {"new bytes fail half way", 4, 4, false},
        {"new bytes and the way back fail", 4, 1000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const std::string path = folder / "a.pt";
        PtBuilder::WriteBytes(path, before);
        ASSERT_EQ(::link(path.c_str(), (folder / "b.pt").c_str()), 0);
        int calls = 0;
        const ChunkWriter failing = [&](int fd, std::span<const std::uint8_t> chunk) {
            ++calls;
            if (calls >= c.firstFailing && calls <= c.lastFailing) {
                // Half the piece, as a full disk writes it.
                (void)!::write(fd, chunk.data(), chunk.size() / 2);
                errno = ENOSPC;
                return false;
            }
            return ::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
        };
        const Status status = PatchFile(
            path,
            [&](std::vector<std::uint8_t>& bytes) {
                bytes = after;
                return Ok();
            },
            failing);

        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code, ErrorCode::CannotCreate);
        if (c.backupLeft) {
            EXPECT_EQ(status.error().detail, SystemReason(ENOSPC) + "；原内容在 .a.pt.bak");
            EXPECT_EQ(ReadBytes(folder / ".a.pt.bak"), before);
            EXPECT_EQ(folder.Entries(), (std::vector<std::string>{".a.pt.bak", "a.pt", "b.pt"}));
        } else {
            EXPECT_EQ(status.error().detail, SystemReason(ENOSPC));
            EXPECT_EQ(ReadBytes(path), before);
            EXPECT_EQ(ReadBytes(folder / "b.pt"), before);
            EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"a.pt", "b.pt"}));
        }
    }

    // The backup of a rewrite that crashed: the next save leaves it and the file alone.
    test::TempFolder folder;
    const std::string path = folder / "a.pt";
    PtBuilder::WriteBytes(path, after);
    ASSERT_EQ(::link(path.c_str(), (folder / "b.pt").c_str()), 0);
    PtBuilder::WriteBytes(folder / ".a.pt.bak", before);
    const Status status = SaveReportInfo(path, Info("标题"));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, ErrorCode::CannotCreate);
    EXPECT_EQ(status.error().detail, "备份 .a.pt.bak 已存在，未写入");
    EXPECT_EQ(ReadBytes(path), after);
    EXPECT_EQ(ReadBytes(folder / ".a.pt.bak"), before);
}

// A file another program keeps locked is waited for, briefly: a lock let go within the wait lets
// the save through; one kept is reported as busy and the file keeps every byte.
TEST(GuardedWrite, ABusyFileIsWaitedForThenReportedBusy) {
    for (const bool letGo : {true, false}) {
        SCOPED_TRACE(letGo ? "let go" : "kept");
        test::TempFolder folder;
        const std::string path = folder / "P1.pt";
        const auto image = Recording(5);
        PtBuilder::WriteBytes(path, image);
        LockHolder holder(path);
        ASSERT_TRUE(holder.Locked());
        std::thread releaser;
        if (letGo)
            releaser = std::thread([&] {
                std::this_thread::sleep_for(kLockWait / 4);
                holder.Release();
            });
        const auto start = std::chrono::steady_clock::now();
        const Status status = SaveReportInfo(path, Info("标题"));
        const auto waited = std::chrono::steady_clock::now() - start;
        if (releaser.joinable())
            releaser.join();

        if (letGo) {
            EXPECT_TRUE(status.ok()) << status.error().detail;
            continue;
        }
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code, ErrorCode::CannotCreate);
        EXPECT_EQ(status.error().detail, SystemReason(EWOULDBLOCK));
        EXPECT_GE(waited, kLockWait);
        EXPECT_EQ(ReadBytes(path), image);
    }
}

} // namespace
} // namespace tarvell::data

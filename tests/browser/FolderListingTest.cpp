/*
 * Tests the order of names and the folder listing that uses it. The listing tests fill a temporary
 * folder with ordinary, damaged and special entries and compare the names, order and marks that
 * come back; unreadable entries are left out without ending the listing.
 */
#include "browser/FolderListing.h"

#include "TestFolder.h"
#include "support/WithoutRights.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvell::browser {
namespace {

using test::TestFolder;

TEST(NaturalCompare, OrdersDigitRunsByValueAndIgnoresCase) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Ties are broken, not reported as equal: "P007" and "P7" have the same value, and "ABC" and
    // "abc" differ only in case, yet each first one sorts ahead. Only identical names give 0.
    const Case cases[] = {
        {"P2.pt", "P10.pt", -1},
        {"p2.pt", "P10.pt", -1},
        {"P9.pt", "p10.pt", -1},
        {"a.pt", "B.pt", -1},
        {"b.pt", "A.pt", 1},
        {"a.pt", "a1.pt", -1},
        {"x1-2.pt", "x1-10.pt", -1},
        {"100", "99", 1},
        {"P007", "P7", -1},
        {"abc", "abc", 0},
        {"ABC", "abc", -1},
        {"测试2", "测试10", -1},
        {"", "a", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NaturalCompare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, which sorting relies on for a consistent
        // order.
        EXPECT_EQ(NaturalCompare(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(ListPtFiles, ListsSortedPtFilesWithTheirMarks) {
    TestFolder dir;
    dir.AddPt("P10.pt", 1);
    dir.AddPt("P2.pt");
    // The mark is a four-byte word at byte 76, and any nonzero value sets it; looking at the low
    // byte alone would miss this one.
    dir.AddPt("p1.PT", 0x01000000); // only the word's high byte set
    dir.AddPt("empty.pt", 0, 0);
    // 78 bytes end two bytes into the word, so the file is listed but unmarked although its value
    // is 7.
    dir.AddPt("short.pt", 7, 78); // word cut off after two bytes
    dir.AddPt("notes.txt", 1);
    std::filesystem::create_directory(dir.Path() / "folder.pt");
    std::filesystem::create_symlink(dir / "P10.pt", dir / "link.pt");
    std::filesystem::create_symlink(dir / "gone.pt", dir / "dangling.pt");
    // Opening a FIFO for reading normally blocks until a writer comes, so a listing that opened it
    // that way would hang here.
    ASSERT_EQ(::mkfifo((dir / "fifo.pt").c_str(), 0600), 0);

    const std::vector<ListedFile> files = ListPtFiles(dir.Path().string());

    // The link takes its mark from P10.pt, while the folder, the dangling link and the FIFO are
    // absent despite their names.
    const std::vector<std::pair<std::string, bool>> expected = {
        {"empty.pt", false}, {"link.pt", true}, {"p1.PT", true},
        {"P2.pt", false},    {"P10.pt", true},  {"short.pt", false},
    };
    ASSERT_EQ(files.size(), expected.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].name, expected[i].first) << i;
        EXPECT_EQ(files[i].marked, expected[i].second) << files[i].name;
    }
}

TEST(ListPtFiles, LeavesOutFilesThatCannotBeOpenedOrRead) {
    TestFolder dir;
    dir.AddPt("a.pt");
    const std::string locked = dir.AddPt("b.pt", 1);
    dir.AddPt("c.pt");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    // A regular file that opens but cannot be read at byte 76, even for root.
    std::filesystem::create_symlink("/proc/self/mem", dir / "d.pt");

    // Root can read a file of mode 0, so the listing runs without those rights; the names come
    // back joined in one string.
    const auto names = tarvell::test::RunWithoutRights(dir.Path().string(), [&] {
        std::string listed;
        for (const ListedFile& file : ListPtFiles(dir.Path().string()))
            listed += file.name + ' ';
        return listed;
    });
    EXPECT_EQ(names, "a.pt c.pt ");
}

// Both cases give an empty list and no exception.
TEST(ListPtFiles, MissingFolderGivesNothing) {
    TestFolder dir;
    EXPECT_TRUE(ListPtFiles(dir / "missing").empty());
    EXPECT_TRUE(ListPtFiles(dir.AddPt("a.pt")).empty()); // a file, not a folder
}

} // namespace
} // namespace tarvell::browser

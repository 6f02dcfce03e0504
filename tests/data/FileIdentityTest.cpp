#include "data/FileIdentity.h"

#include "support/PtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tarvell::data {
namespace {

using test::PtBuilder;

// An output is found among the inputs however it is spelt; a file with the same bytes under
// another name is not the same file.
TEST(FindSameFile, FindsTheInputAnOutputNamesByAnySpelling) {
    test::TempFolder folder;
    PtBuilder::WriteBytes(folder / "a.pt", std::vector<std::uint8_t>(10, 1));
    PtBuilder::WriteBytes(folder / "b.pt", std::vector<std::uint8_t>(10, 1));
    ASSERT_EQ(::mkdir((folder / "sub").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("../b.pt", (folder / "sub/link.pt").c_str()), 0);
    ASSERT_EQ(::link((folder / "b.pt").c_str(), (folder / "hard.pt").c_str()), 0);
    const std::vector<std::string> inputs{folder / "a.pt", folder / "missing.pt", folder / "b.pt"};

    const struct {
        std::string output;
        std::optional<std::size_t> found;
    } cases[] = {
        {folder / "b.pt", 2},
        {folder / "./sub/../b.pt", 2},
        {folder / "sub/link.pt", 2},
        {folder / "hard.pt", 2},
        {folder / "a.pt", 0},
        {folder / "c.pt", std::nullopt},
        {folder / "missing.pt", std::nullopt},
        {folder / "sub", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(FindSameFile(c.output, inputs), c.found);
    }
    EXPECT_EQ(IdentityOf(folder / "sub/link.pt"), IdentityOf(folder / "b.pt"));
    EXPECT_NE(IdentityOf(folder / "a.pt"), IdentityOf(folder / "b.pt"));
    EXPECT_FALSE(IdentityOf(folder / "missing.pt"));
}

// A folder mounted a second time shows its files under another path; as root this can be
// tried, elsewhere it is skipped.
TEST(FindSameFile, SeesThroughABindMount) {
    test::TempFolder folder;
    ASSERT_EQ(::mkdir((folder / "data").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((folder / "view").c_str(), 0700), 0);
    PtBuilder::WriteBytes(folder / "data/a.pt", std::vector<std::uint8_t>(10, 1));
    if (::mount((folder / "data").c_str(), (folder / "view").c_str(), nullptr, MS_BIND, nullptr) !=
        0)
        GTEST_SKIP() << "no bind mount here";
    const std::vector<std::string> inputs{folder / "data/a.pt"};
    const auto found = FindSameFile(folder / "view/a.pt", inputs);
    ::umount((folder / "view").c_str());
    EXPECT_EQ(found, std::optional<std::size_t>{0});
}

} // namespace
} // namespace tarvell::data

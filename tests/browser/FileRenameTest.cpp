/*
 * Tests the parts of renaming a file: judging the typed name, adding the extension and moving the
 * file without overwriting another. The first two work on strings alone; the last uses real files
 * in a temporary folder.
 */
#include "browser/FileRename.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tarvell::browser {
namespace {

using test::TestFolder;

TEST(CheckNewName, RefusesNamesThatEscapeHideOrCorrupt) {
    struct Case {
        std::string_view name;
        NameProblem expected;
    };
    // "../x" has both a leading dot and a slash and must report the dot, so that check takes
    // precedence. U+0085 takes two bytes in UTF-8, neither below 0x20, so a test for low bytes
    // alone would miss it.
    const Case cases[] = {
        {"", NameProblem::Empty},
        {".", NameProblem::LeadingDot},
        {"..", NameProblem::LeadingDot},
        {".pt", NameProblem::LeadingDot},
        {"../x", NameProblem::LeadingDot},
        {"a/b", NameProblem::Slash},
        {"a\tb", NameProblem::ControlChar},
        {"a\nb", NameProblem::ControlChar},
        {"a\x7f", NameProblem::ControlChar},
        {"a\xc2\x85", NameProblem::ControlChar}, // U+0085, next line
        {"b", NameProblem::None},
        {"P 12-3", NameProblem::None},
        {"测试\xc2\xa0x", NameProblem::None}, // U+00A0 is printable
        {"a.b", NameProblem::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckNewName(c.name), c.expected) << c.name;
}

// Only a final ".pt" in either case counts as the extension; "b.ptx" merely begins like it and
// gets another.
TEST(PtFileName, AppendsTheExtensionOnce) {
    EXPECT_EQ(PtFileName("b"), "b.pt");
    EXPECT_EQ(PtFileName("b.pt"), "b.pt");
    EXPECT_EQ(PtFileName("b.PT"), "b.PT");
    EXPECT_EQ(PtFileName("b.ptx"), "b.ptx.pt");
}

// The steps build on each other, and the sizes 7168 and 100 tell which file is where.
TEST(RenameNoReplace, MovesTheFileButNeverReplacesAnother) {
    TestFolder dir;
    const std::string a = dir.AddPt("a.pt", 1);
    const std::string b = dir.AddPt("b.pt", 0, 100);

    EXPECT_EQ(RenameNoReplace(a, b), std::errc::file_exists);
    EXPECT_EQ(TestFolder::Read(a).size(), 7168u);
    EXPECT_EQ(TestFolder::Read(b).size(), 100u);

    EXPECT_FALSE(RenameNoReplace(a, dir / "c.pt"));
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_EQ(TestFolder::Read(dir / "c.pt").size(), 7168u);

    // The move above took `a` away, so this is the case of a missing source.
    const std::error_code missing = RenameNoReplace(a, dir / "d.pt");
    EXPECT_EQ(missing, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(missing.message().empty());
}

} // namespace
} // namespace tarvell::browser

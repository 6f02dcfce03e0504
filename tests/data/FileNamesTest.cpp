/*
 * Checks the file-name helpers on plain strings, with no file on disk needed.
 */
#include "data/FileNames.h"

#include <gtest/gtest.h>

namespace tarvell::data {
namespace {

// The dot is required and the match is at the end only, so "apt" and "a.pt.bak" fail, while a bare
// ".pt" passes.
TEST(HasPtExtension, MatchesAnyLetterCase) {
    EXPECT_TRUE(HasPtExtension("a.pt"));
    EXPECT_TRUE(HasPtExtension("A.PT"));
    EXPECT_TRUE(HasPtExtension("a.Pt"));
    EXPECT_TRUE(HasPtExtension(".pt"));
    EXPECT_FALSE(HasPtExtension("a.ptx"));
    EXPECT_FALSE(HasPtExtension("apt"));
    EXPECT_FALSE(HasPtExtension("a.pt.bak"));
    EXPECT_FALSE(HasPtExtension("a.p"));
    EXPECT_FALSE(HasPtExtension("a.P@")); // not a letter that folds to 't'
}

// An empty folder adds no separator, or "rel/P1.pt" would turn into the absolute "/rel/P1.pt"; an
// empty name still gets one.
TEST(JoinPath, OneSeparatorBetweenFolderAndName) {
    const struct {
        const char* folder;
        const char* name;
        const char* path;
    } cases[] = {
        {"/data/posts", "P1.pt", "/data/posts/P1.pt"},
        {"/data/posts/", "P1.pt", "/data/posts/P1.pt"},
        {"/", "P1.pt", "/P1.pt"},
        {"", "rel/P1.pt", "rel/P1.pt"},
        {"posts", "", "posts/"},
    };
    // EXPECT lets later rows run after a mismatch, so the message names the failing pair.
    for (const auto& c : cases)
        EXPECT_EQ(JoinPath(c.folder, c.name), c.path) << c.folder << " + " << c.name;
}

} // namespace
} // namespace tarvell::data

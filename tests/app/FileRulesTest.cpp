/*
 * Checks how a path is split, which files count as readable and how the arguments are parsed; the
 * tests share no state, and the files one of them needs live in a temporary folder removed at its
 * end.
 */
#include "app/FileRules.h"
#include "app/CTarvellApp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace tarvell::app::test {
namespace {

// A slash at index 0 counts as no slash, so "/P1.pt" gives two empty parts just as "P1.pt" does,
// while a trailing slash gives a folder and an empty name.
TEST(FileRules, FolderAndNameSplitAtTheLastSlashUnlessItIsTheFirstCharacter) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"/data/site/P1.pt", "/data/site", "P1.pt"},
        {"/data/P1.pt", "/data", "P1.pt"},
        {"/P1.pt", "", ""}, // directly under the root: no folder to show
        {"P1.pt", "", ""},
        {"a/P1.pt", "a", "P1.pt"},
        {"/data/site/", "/data/site", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(FolderOf(path), QString::fromUtf8(c.folder)) << c.path;
        EXPECT_EQ(FileNameOf(path), QString::fromUtf8(c.name)) << c.path;
    }
}

TEST(FileRules, OnlyAnExistingNonEmptyFileIsReadable) {
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.pt"));
    const QString full = dir.filePath(QStringLiteral("full.pt"));
    // The temporary QFile closes at the end of the statement, leaving a file of zero bytes.
    QFile(empty).open(QIODevice::WriteOnly);
    QFile one(full);
    ASSERT_TRUE(one.open(QIODevice::WriteOnly));
    one.write("x", 1);
    // Closing flushes the buffered byte; before that the file could still have size 0 on disk.
    one.close();

    const QString pipe = dir.filePath(QStringLiteral("pipe.pt"));
    // Mode 0600 lets the owner read the pipe, so its refusal cannot come from permissions. A plain
    // blocking open would wait here for a writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    EXPECT_TRUE(CheckReadable(full));
    for (const QString& path :
         {empty, dir.filePath(QStringLiteral("missing.pt")), dir.path(), pipe}) {
        const data::Status status = CheckReadable(path);
        ASSERT_FALSE(status) << path.toStdString();
        EXPECT_EQ(status.error().code, data::ErrorCode::CannotRead);
        EXPECT_FALSE(status.error().detail.empty());
    }
}

TEST(FileRules, CommandLineTakesTheFirstFileAndTheHiddenScreenshotOption) {
    // The option consumes "/tmp/out.png", so "/data/P1.pt" is the first file left and
    // "/data/P2.pt" is dropped.
    const CommandLine line =
        ParseCommandLine({"tarvell", "--screenshot", "/tmp/out.png", "/data/P1.pt", "/data/P2.pt"});
    EXPECT_EQ(line.screenshot, QStringLiteral("/tmp/out.png"));
    EXPECT_EQ(line.file, QStringLiteral("/data/P1.pt"));

    // A relative name is taken from the folder the program was started in.
    EXPECT_EQ(ParseCommandLine({"tarvell", "P3.pt"}).file, QDir::current().filePath("P3.pt"));
    // After "--" even a word shaped like an option is a file name.
    EXPECT_EQ(ParseCommandLine({"tarvell", "--", "--screenshot"}).file,
              QDir::current().filePath("--screenshot"));
    EXPECT_TRUE(ParseCommandLine({"tarvell"}).file.isEmpty());
}

} // namespace
} // namespace tarvell::app::test

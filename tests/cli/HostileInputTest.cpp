// The command-line tool fed what a careless or hostile user could give it: files that are no
// measurement files, outputs that are inputs, pipes and devices, values beyond the views, code
// pages that put zero bytes into text, and files whose text would steer a terminal.
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "data/RegularFile.h"

#include "CliTestSupport.h"
#include "support/Encoded.h"
#include "support/PtBuilder.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvell::cli {
namespace {

using test::CliRun;
using test::FileBytes;
using test::Gb;
using test::PtBuilder;
using test::RunTool;
using test::ScratchFolder;

namespace fs = std::filesystem;

// Every file of a folder with its bytes, links as their targets' names.
std::map<std::string, std::vector<char>> Contents(const ScratchFolder& folder) {
    std::map<std::string, std::vector<char>> contents;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        contents[name] = entry.is_symlink()
                             ? std::vector<char>{'-', '>'}
                             : (entry.is_regular_file() ? FileBytes(entry.path().string())
                                                        : std::vector<char>{});
    }
    return contents;
}

std::string ReadmeText() {
    std::string text = "# Tarvell\n\nAnalysis program for the post embedded-depth tester.\n";
    while (text.size() < 600)
        text += "Build with cmake and ninja; run the tests under ASan and UBSan.\n";
    return text;
}

TEST(HostileInput, NoCommandWritesIntoWhatIsNotItsOutput) {
    ScratchFolder folder;
    const std::string readme = folder / "README.md";
    PtBuilder::WriteBytes(readme, [] {
        const std::string text = ReadmeText();
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }());
    const std::string good = folder / "good.pt";
    PtBuilder().WriteTo(good);
    PtBuilder cut;
    cut.size = 3000;
    cut.WriteTo(folder / "cut.pt");
    fs::create_symlink(good, folder / "link.png");

    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::string inErr;
    };
    const Case cases[] = {
        {"meta on a README", {"meta", "--title", "T", readme}, kExitFailed, "无法读取文件"},
        {"meta --batch on a README", {"meta", "--batch", readme}, kExitFailed, "无法读取文件"},
        {"meta on a truncated file",
         {"meta", "--title", "T", folder / "cut.pt"},
         kExitFailed,
         "文件不完整"},
        {"plot over its input", {"plot", "-o", good, good}, kExitUsage, "将覆盖输入文件"},
        {"plot over a link to its input",
         {"plot", "-o", folder / "link.png", good},
         kExitUsage,
         "将覆盖输入文件"},
        {"meta in UTF-16",
         {"meta", "--code-page", "UTF-16", "--title", "工程", good},
         kExitUsage,
         "UTF-16"},
        {"info in UTF-32", {"info", "--code-page=UTF-32", good}, kExitUsage, "UTF-32"},
        {"excel in UCS-2",
         {"excel", "--code-page", "UCS-2", "-o", folder / "out.xls", good},
         kExitUsage,
         "UCS-2"},
    };
    const auto before = Contents(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = RunTool(c.args);
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        EXPECT_NE(run.err.find(c.inErr), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("已保存"), std::string::npos) << run.out;
        EXPECT_TRUE(Contents(folder) == before) << "a file changed, or one was added";
    }
}

// A write that fails half way, as on a full disk, leaves the picture there was; the real tool
// runs with a limit on the size of the files it writes.
TEST(HostileInput, PlotThatCannotBeWrittenWholeLeavesTheOldPicture) {
    ScratchFolder folder;
    PtBuilder().WriteTo(folder / "in.pt");
    const std::vector<std::uint8_t> old(100, 7);
    PtBuilder::WriteBytes(folder / "out.png", old);
    const std::string command = "trap '' XFSZ; ulimit -f 1; QT_QPA_PLATFORM=offscreen exec '" +
                                std::string(TARVELL_CLI) + "' plot -o '" + (folder / "out.png") +
                                "' '" + (folder / "in.pt") + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), kExitFailed);
    const auto after = FileBytes(folder / "out.png");
    EXPECT_EQ(std::vector<std::uint8_t>(after.begin(), after.end()), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator{}), 2)
        << "a temporary file was left behind";
}

// A listed file swapped for a pipe, or a device named as a file: refused at once, and every
// command says so alike, even when the pipe holds a whole measurement file.
TEST(HostileInput, WhatIsNotARegularFileIsRefusedAtOnceWithOneReason) {
    ScratchFolder folder;
    const std::string pipe = folder / "pipe.pt";
    const std::string fed = folder / "fed.pt";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(fed.c_str(), 0600), 0);
    const int writer = ::open(fed.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const auto image = PtBuilder{}.Build();
    ASSERT_EQ(::write(writer, image.data(), image.size()), static_cast<ssize_t>(image.size()));

    const std::vector<std::vector<std::string>> commands = {
        {"info"},
        {"wave"},
        {"plot", "-o", folder / "out.png"},
        {"meta", "--title", "T"},
        {"meta", "--batch", "--title", "T"},
    };
    for (const std::string& path : {pipe, fed, std::string("/dev/urandom")}) {
        for (std::vector<std::string> args : commands) {
            SCOPED_TRACE(args.front() + " " + path);
            args.push_back(path);
            const CliRun run = RunTool(args);
            EXPECT_EQ(run.code, kExitFailed);
            EXPECT_NE(run.err.find("tarvell-cli: " + path +
                                   ": 无法读取文件: " + data::kNotRegularFile + "\n"),
                      std::string::npos)
                << run.err;
        }
    }
    ::close(writer);
}

// Options are held to what the program's own window can show: a click inside the view, a picture
// a screen or a print needs.
TEST(HostileInput, PlotOptionsStayWithinTheViews) {
    ScratchFolder folder;
    PtBuilder half; // 512 samples: a click on an odd column moves to the next one
    half.sampleCount = 512;
    half.samples[0].assign(512, 300);
    half.WriteTo(folder / "in.pt");
    const auto picture = [&](std::vector<std::string> options) {
        const std::string out = folder / "out.png";
        options.insert(options.begin(), "plot");
        options.insert(options.end(), {"--size", "600x300", "-o", out, folder / "in.pt"});
        const CliRun run = RunTool(options);
        EXPECT_EQ(run.code, kExitOk) << run.err;
        return QImage(QString::fromStdString(out));
    };
    const QImage atMax = picture({"--select", "0", "--cursor", std::to_string(INT_MAX)});
    EXPECT_EQ(atMax, picture({"--select", "0", "--cursor", "100000"}));
    EXPECT_NE(atMax, picture({"--select", "0"})) << "no cursor drawn";

    for (const std::string size : {"8193x10", "10x8193", "16384x16384"}) {
        const CliRun run =
            RunTool({"plot", "--size", size, "-o", folder / "big.png", folder / "in.pt"});
        EXPECT_EQ(run.code, kExitUsage) << size;
        EXPECT_NE(run.err.find("1..8192"), std::string::npos) << run.err;
    }
    EXPECT_NE(RunTool({"plot", "--help"}).out.find("each side 1 to 8192"), std::string::npos);
}

// No byte of the output may be a control character but the line ends.
bool OnlyPrintable(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7F)
            return false;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
            return false; // U+0080..U+009F
    }
    return true;
}

TEST(HostileInput, TextFromAFileReachesTheTerminalEscaped) {
    ScratchFolder folder;
    const std::string path = folder / "\x1b]0;owned\x07.pt";
    PtBuilder b;
    b.projectText = "K1\x1b[2J";
    b.fileText = "P\x7f";
    b.hasReportInfo = 1;
    b.reportStrings = {Gb("标题\u009b31m"), "line\nbreak", "", "", "", Gb("王\t建国")};
    b.WriteTo(path);
    PtBuilder shortFile;
    shortFile.size = 10;
    shortFile.WriteTo(folder / "\x1b[31mred.pt");

    struct Case {
        std::string shown;
        std::string output;
    };
    const Case cases[] = {
        {"\\x1b]0;owned\\x07.pt\n", "out"},
        {"Project               K1\\x1b[2J\n", "out"},
        {"Post name             P\\x7f\n", "out"},
        {"Title               标题\\u009b31m\n", "out"},
        {"Project             line\\x0abreak\n", "out"},
        {"Inspector           王\\x09建国\n", "out"},
        {"tarvell-cli: " + folder / "" + "\\x1b[31mred.pt: 无法读取文件", "err"},
    };
    const CliRun run = RunTool({"info", path, folder / "\x1b[31mred.pt"});
    EXPECT_EQ(run.code, kExitFailed);
    EXPECT_TRUE(OnlyPrintable(run.out)) << run.out;
    EXPECT_TRUE(OnlyPrintable(run.err)) << run.err;
    for (const Case& c : cases)
        EXPECT_NE((c.output == "out" ? run.out : run.err).find(c.shown), std::string::npos)
            << c.shown;

    // JSON has its own escapes and keeps them.
    const CliRun json = RunTool({"info", "--json", path});
    EXPECT_NE(json.out.find(R"("projectText": "K1\u001b[2J")"), std::string::npos) << json.out;
}

} // namespace
} // namespace tarvell::cli

// Where the exports write: outputs that are no regular files, output names that are not UTF-8,
// outputs that are one of the inputs, temp space that fails and signals while a document is
// written.
#include "cli/Commands.h"
#include "data/RegularFile.h"

#include "CliTestSupport.h"
#include "data/SystemReason.h"
#include "support/Encoded.h"
#include "support/OfficeReaders.h"
#include "support/PtBuilder.h"
#include "support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarvell::cli {
namespace {

namespace fs = std::filesystem;
using test::AnalysedPost;
using test::CliRun;
using test::CommandOutput;
using test::FileBytes;
using test::Gb;
using test::MakeSocket;
using test::PtBuilder;
using test::Quoted;
using test::RunCommand;
using test::RunTool;
using test::ScratchFolder;
using test::TypeAt;

// Every entry of a folder and below with its type and, for a file, its bytes.
std::map<std::string, std::pair<mode_t, std::vector<char>>> Snapshot(const fs::path& folder) {
    std::map<std::string, std::pair<mode_t, std::vector<char>>> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        const mode_t type = TypeAt(path);
        entries[path] = {type, type == S_IFREG ? FileBytes(path) : std::vector<char>{}};
    }
    return entries;
}

// The real executable with the environment and limits a shell line gives it.
CommandOutput Cli(const std::string& prefix, const std::string& args) {
    return RunCommand(prefix + " QT_QPA_PLATFORM=offscreen " + Quoted(TARVELL_CLI) + " " + args);
}

// An output that is no regular file is refused before any work, with one reason in every
// command, and stays as it was: run as root, writing would have replaced /dev/null. The pages of
// pictures have names the command makes itself: a link there is refused as a link.
TEST(Outputs, WhatIsNotARegularFileIsRefusedAtOnceAndLeftAsItWas) {
    struct Command {
        std::string name;
        std::string output; // relative to the folder; pictures writes 0.bmp into pages/
        std::vector<std::string> options;
    };
    const std::vector<Command> commands = {
        {"excel", "out.xls", {"-o", "out.xls"}},      {"excel", "out.xlsx", {"-o", "out.xlsx"}},
        {"word", "out.doc", {"-o", "out.doc"}},       {"report", "out.pdf", {"-o", "out.pdf"}},
        {"picture", "out.bmp", {"-o", "out.bmp"}},    {"plot", "out.png", {"-o", "out.png"}},
        {"pictures", "pages/0.bmp", {"-o", "pages"}},
    };
    struct Kind {
        std::string name;
        std::function<bool(const std::string&)> make;
        std::string reason;
        bool link = false;
    };
    const std::vector<Kind> kinds = {
        {"pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
         data::kNotRegularFile},
        {"socket", MakeSocket, data::kNotRegularFile},
        {"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; },
         data::kNotRegularFile},
        {"link to /dev/null",
         [](const std::string& p) { return ::symlink("/dev/null", p.c_str()) == 0; },
         data::kNotRegularFile, true},
        {"link to a pipe",
         [](const std::string& p) {
             return ::mkfifo((p + ".fifo").c_str(), 0600) == 0 &&
                    ::symlink((p + ".fifo").c_str(), p.c_str()) == 0;
         },
         data::kNotRegularFile, true},
        {"link to nothing",
         [](const std::string& p) { return ::symlink((p + ".none").c_str(), p.c_str()) == 0; },
         data::kDanglingLink, true},
    };
    for (const Command& command : commands) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(command.name + " " + command.output + ", " + kind.name);
            ScratchFolder folder;
            fs::create_directory(folder / "pages");
            AnalysedPost(1).WriteTo(folder / "a.pt");
            const std::string output = folder / command.output;
            ASSERT_TRUE(kind.make(output));
            const auto before = Snapshot(folder.Path());

            std::vector<std::string> args{command.name};
            for (const std::string& option : command.options)
                args.push_back(option == "-o" ? option : folder / option);
            args.push_back(folder / "a.pt");
            const CliRun run = RunTool(args);
            EXPECT_EQ(run.code, kExitFailed);
            const std::string reason =
                kind.link && command.name == "pictures" ? data::kRefusedLink : kind.reason;
            EXPECT_EQ(run.err, "tarvell-cli: " + output + ": 无法创建文件: " + reason + "\n");
            EXPECT_EQ(run.out, "");
            EXPECT_TRUE(Snapshot(folder.Path()) == before) << "an entry changed or was added";
            ASSERT_EQ(TypeAt("/dev/null"), S_IFCHR) << "/dev/null was replaced";
        }
    }

    // The folder of the pages itself must be one.
    ScratchFolder folder;
    AnalysedPost(1).WriteTo(folder / "a.pt");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    const CliRun run = RunTool({"pictures", "-o", folder / "pipe", folder / "a.pt"});
    EXPECT_EQ(run.code, kExitFailed);
    EXPECT_EQ(run.err, "tarvell-cli: " + folder / "pipe" +
                           ": 无法创建文件: " + tarvell::data::SystemReason(ENOTDIR) + "\n");
    EXPECT_EQ(TypeAt(folder / "pipe"), S_IFIFO);
}

// The input check covers every input, not the first alone. plot takes one file only.
TEST(Outputs, NoCommandReplacesTheSecondInput) {
    struct Case {
        std::string command;
        std::string second; // the second input, named like the command's output
        std::string output; // what -o names
    };
    const Case cases[] = {
        {"report", "b.pt", "b.pt"},
        {"excel", "b.xls", "b.xls"},
        {"word", "b.doc", "b.doc"},
        {"pictures", "0.bmp", "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ScratchFolder folder;
        AnalysedPost(1).WriteTo(folder / "a.pt");
        AnalysedPost(2).WriteTo(folder / c.second);
        const auto before = Snapshot(folder.Path());
        const CliRun run =
            RunTool({c.command, "-o", folder / c.output, folder / "a.pt", folder / c.second});
        EXPECT_EQ(run.code, kExitUsage) << run.err;
        EXPECT_NE(run.err.find(folder / c.second), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(Snapshot(folder.Path()) == before) << "an input changed or a file was added";
    }
}

// An input under another name is still an input: through a hard link, and through a bind mount
// where one can be made, every command refuses the output and the input keeps its bytes.
TEST(Outputs, NoCommandReplacesAnInputUnderAnotherName) {
    struct Case {
        std::string command;
        std::string input;  // in data/
        std::string output; // what -o names, in the other spelling of data/
    };
    const Case cases[] = {
        {"report", "a.pt", "a.pt"},  {"excel", "a.xls", "a.xls"}, {"word", "a.doc", "a.doc"},
        {"picture", "a.pt", "a.pt"}, {"plot", "a.pt", "a.pt"},    {"pictures", "0.bmp", "."},
    };
    ScratchFolder probe;
    const std::string bind = "unshare -rm sh -c 'mount --bind \"$0\" \"$1\" && shift && exec env "
                             "\"$@\"' ";
    const bool canBind =
        RunCommand(bind + Quoted(probe.Path()) + " " + Quoted(probe.Path()) + " true").status == 0;
    for (const Case& c : cases) {
        for (const bool hardLink : {true, false}) {
            SCOPED_TRACE(c.command + (hardLink ? ", hard link" : ", bind mount"));
            if (!hardLink && !canBind)
                continue;
            ScratchFolder folder;
            fs::create_directory(folder / "data");
            fs::create_directory(folder / "other");
            const std::string input = folder / ("data/" + c.input);
            AnalysedPost(1).WriteTo(input);
            const auto before = FileBytes(input);
            if (hardLink)
                fs::create_hard_link(input, folder / ("other/" + c.input));
            const std::string args =
                c.command + " -o " + Quoted(folder / ("other/" + c.output)) + " " + Quoted(input);
            const CommandOutput run =
                Cli(hardLink ? "" : bind + Quoted(folder / "data") + " " + Quoted(folder / "other"),
                    args);
            EXPECT_EQ(run.status, kExitUsage) << run.output;
            EXPECT_NE(run.output.find("输入文件"), std::string::npos) << run.output;
            EXPECT_EQ(FileBytes(input), before);
            EXPECT_EQ(
                std::distance(fs::directory_iterator(folder / "data"), fs::directory_iterator{}),
                1);
        }
    }
    if (!canBind)
        GTEST_SKIP() << "no bind mount can be made here (unshare -rm and mount --bind)";
}

// A name copied from a Chinese Windows machine is not UTF-8: the output is written under its
// very bytes and said so, and an input whose name reads the same is not touched.
TEST(Outputs, ANameInALegacyCodePageIsWrittenUnderItsBytes) {
    for (const std::string extension : {".doc", ".pdf", ".xlsx", ".bmp"}) {
        SCOPED_TRACE(extension);
        ScratchFolder folder;
        AnalysedPost(1).WriteTo(folder / "a.pt");
        const std::string sameText = folder / ("报告" + extension);
        AnalysedPost(2).WriteTo(sameText);
        const auto input = FileBytes(sameText);
        const std::string output = folder / (Gb("报告") + extension);
        const std::string command = extension == ".doc"    ? "word"
                                    : extension == ".pdf"  ? "report"
                                    : extension == ".xlsx" ? "excel"
                                                           : "picture";
        const std::string files = command == "picture"
                                      ? Quoted(folder / "a.pt")
                                      : Quoted(folder / "a.pt") + " " + Quoted(sameText);
        const CommandOutput run = Cli("", command + " -o " + Quoted(output) + " " + files);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(output), std::string::npos) << run.output;
        EXPECT_EQ(FileBytes(sameText), input);
        EXPECT_GT(fs::file_size(output), 0u);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator{}),
                  3);
    }
}

// Analysed files enough for `pages` pages of four, quoted for a command line.
std::string AnalysedFiles(const ScratchFolder& folder, int pages) {
    std::string files;
    for (int i = 1; i <= 4 * pages; ++i) {
        const std::string name = folder / ("p" + std::to_string(i) + ".pt");
        AnalysedPost(i).WriteTo(name);
        files += " " + Quoted(name);
    }
    return files;
}

std::size_t Count(const std::vector<char>& text, const std::string& part) {
    std::size_t n = 0;
    const auto end = text.end();
    for (auto at = std::search(text.begin(), end, part.begin(), part.end()); at != end;
         at = std::search(at + 1, end, part.begin(), part.end()))
        ++n;
    return n;
}

// Hidden entries: the temporary files of the writers.
std::vector<std::string> Hidden(const ScratchFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        if (entry.path().filename().string().front() == '.')
            names.push_back(entry.path().filename().string());
    return names;
}

// Where nobody is logged in to a desktop there is no runtime folder: the commands that draw
// with Qt still say nothing on stderr but their own lines.
TEST(Outputs, NoRuntimeFolderAddsNoWarning) {
    ScratchFolder folder;
    const std::string files = AnalysedFiles(folder, 1);
    for (const std::string& command :
         {"report -o " + Quoted(folder / "a.pdf"), "word -o " + Quoted(folder / "a.doc"),
          "plot -o " + Quoted(folder / "a.png")}) {
        const std::string args =
            command + (command.starts_with("plot") ? " " + Quoted(folder / "p1.pt") : files);
        const CommandOutput run = Cli("{ env -u XDG_RUNTIME_DIR", args + " 2>&1 >/dev/null; }");
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_EQ(run.output, "") << command;
    }
}

// A temp folder that cannot be used gives way to the output's own folder: the workbook and the
// document are written whole, the old ones replaced, and no scratch file stays behind.
void ExpectWrittenWhole(const std::string& prefix, const std::string& what) {
    ScratchFolder folder;
    const std::string files = AnalysedFiles(folder, 2);
    for (const std::string name : {"old.doc", "old.xlsx"})
        PtBuilder::WriteBytes(folder / name, {'o', 'l', 'd'});

    const CommandOutput word =
        Cli(prefix, "word --per-page 4 -o " + Quoted(folder / "old.doc") + files);
    EXPECT_EQ(word.status, 0) << what << "\n" << word.output;
    EXPECT_NE(word.output.find("（8 行，2 页）"), std::string::npos) << word.output;
    EXPECT_EQ(Count(FileBytes(folder / "old.doc"), "\\pngblip"), 2u) << what;

    const CommandOutput excel = Cli(prefix, "excel -o " + Quoted(folder / "old.xlsx") + files);
    EXPECT_EQ(excel.status, 0) << what << "\n" << excel.output;
    const test::ReadBook book = test::ReadXlsxWithOpenpyxl(folder / "old.xlsx");
    EXPECT_EQ(book.problem, "") << what;
    EXPECT_EQ(book.rows.size(), 9u) << what;
    EXPECT_EQ(Hidden(folder), std::vector<std::string>{}) << what;
}

TEST(TempSpace, AFolderThatIsMissingNotAFolderOrUnnamedGivesWay) {
    ScratchFolder plain;
    PtBuilder::WriteBytes(plain / "file", {'x'});
    for (const std::string& tmpdir : {plain / "missing", plain / "file", std::string()})
        ExpectWrittenWhole("TMPDIR=" + Quoted(tmpdir), "TMPDIR=" + tmpdir);
}

// A temp folder with no room: a tmpfs of one page, mounted where only this command sees it.
TEST(TempSpace, AFullFolderGivesWay) {
    ScratchFolder tmp;
    const std::string folder = "\"" + tmp.Path().string() + "\"";
    const std::string mount = "unshare -rm sh -c 'mount -t tmpfs -o size=4k tmpfs " + folder +
                              " && exec env \"$@\"' sh TMPDIR=" + folder;
    if (RunCommand(mount + " true").status != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (unshare -rm and mount)";
    ExpectWrittenWhole(mount, "a full TMPDIR");
}

// Where no write succeeds at all (a limit on file sizes stands in for a full disk everywhere),
// the old document and workbook stay, the command says why, and nothing is left behind.
TEST(TempSpace, WritesThatFailEverywhereLeaveTheOldOutputs) {
    ScratchFolder folder;
    const std::string files = AnalysedFiles(folder, 2);
    const std::vector<std::uint8_t> old(100, 'o');
    for (const std::string name : {"old.doc", "old.xlsx"})
        PtBuilder::WriteBytes(folder / name, old);
    const std::string limit = "trap '' XFSZ; ulimit -f 1;";
    for (const std::string& args : {"word --per-page 4 -o " + Quoted(folder / "old.doc") + files,
                                    "excel -o " + Quoted(folder / "old.xlsx") + files}) {
        SCOPED_TRACE(args.substr(0, 5));
        const CommandOutput run = Cli(limit, args);
        EXPECT_EQ(run.status, kExitFailed) << run.output;
        EXPECT_NE(run.output.find("无法创建文件"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("已保存"), std::string::npos) << run.output;
    }
    for (const std::string name : {"old.doc", "old.xlsx"}) {
        const auto bytes = FileBytes(folder / name);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), old) << name;
    }
    EXPECT_EQ(Hidden(folder), std::vector<std::string>{});
}

// One word run on `files` in `folder`, sent `signal` as soon as its temporary document shows;
// the wait status, or nothing when the program ended before the signal could be sent.
std::optional<int> WordInterrupted(const ScratchFolder& folder, std::vector<std::string> args,
                                   int signal) {
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // The temporary document appears once every page is drawn, just before it is written.
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (!Hidden(folder).empty()) {
            ::kill(child, signal);
            ::waitpid(child, &status, 0);
            return status;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return std::nullopt;
}

// SIGTERM or SIGINT while the document is being written: the old document stays, the
// temporary one goes, and the program ends by the signal. A run that writes its document
// before the signal lands is tried again.
TEST(WordSignals, ATemporaryDocumentGoesWithTheProgram) {
    ScratchFolder folder;
    std::vector<std::string> args{TARVELL_CLI, "word", "-o", folder / "r.doc", "--per-page", "4"};
    for (int i = 1; i <= 32; ++i) {
        args.push_back(folder / ("p" + std::to_string(i) + ".pt"));
        AnalysedPost(i).WriteTo(args.back());
    }
    const std::vector<std::uint8_t> old(100, 'o');
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        std::optional<int> status;
        for (int attempt = 0; attempt < 5 && !status; ++attempt) {
            PtBuilder::WriteBytes(folder / "r.doc", old);
            status = WordInterrupted(folder, args, signal);
        }
        ASSERT_TRUE(status) << "every run wrote its document before the signal: cannot tell";
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal) << *status;
        EXPECT_EQ(Hidden(folder), std::vector<std::string>{});
        const auto bytes = FileBytes(folder / "r.doc");
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), old);
    }
}

} // namespace
} // namespace tarvell::cli

#include "cli/Commands.h"

#include "CliTestSupport.h"
#include "data/RegularFile.h"
#include "data/SystemReason.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace tarvell::cli {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::FileBytes;
using test::RunTool;
using test::ScratchFolder;

// A copy of a sample file (samples/README.md says what each shows).
std::string CopySample(const std::string& sample, const std::string& path) {
    fs::copy_file(fs::path(TARVELL_SAMPLES_DIR) / sample, path);
    return path;
}

// The parts of a 24-bit BMP the commands promise, read where they lie: the pages are large.
struct Bmp {
    std::string path;

    std::uintmax_t Size() const { return fs::file_size(path); }
    std::uint32_t At(std::size_t offset) const {
        unsigned char raw[4] = {};
        std::ifstream in(path, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(reinterpret_cast<char*>(raw), 4);
        return raw[0] | (raw[1] << 8) | (raw[2] << 16) | (std::uint32_t(raw[3]) << 24);
    }
    int Width() const { return static_cast<int>(At(18)); }
    int Height() const { return static_cast<int>(At(22)); }
    // The pixel at (x, y) from the top, as 0xRRGGBB; rows are stored bottom-up.
    std::uint32_t Pixel(int x, int y) const {
        const std::size_t row = (static_cast<std::size_t>(Width()) * 3 + 3) / 4 * 4;
        const std::size_t at =
            54 + static_cast<std::size_t>(Height() - 1 - y) * row + static_cast<std::size_t>(x) * 3;
        return At(at) & 0xFFFFFF; // blue, green, red in the file
    }
};

TEST(Picture, BesideTheFileOrWhereToldAtTheViewsSize) {
    ScratchFolder folder;
    const std::string file = CopySample("P6.pt", folder / "ABC.PT");
    const std::vector<char> before = FileBytes(file);
    struct Case {
        std::vector<std::string> options;
        std::string picture;
        int width;
        int height;
    };
    for (const Case& c : {Case{{}, folder / "ABC.bmp", 800, 900},
                          Case{{"--size", "1000x800", "-o", folder / "small.bmp"},
                               folder / "small.bmp",
                               500,
                               800}}) {
        std::vector<std::string> args{"picture"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(file);
        const CliRun run = RunTool(args);
        ASSERT_EQ(run.code, kExitOk) << run.err;
        EXPECT_EQ(run.out, "图片已保存至" + c.picture + "\n");
        const Bmp bmp{c.picture};
        EXPECT_EQ(bmp.Size(), 54u + (c.width * 3u + 3) / 4 * 4 * c.height) << c.picture;
        EXPECT_EQ(bmp.Width(), c.width);
        EXPECT_EQ(bmp.Height(), c.height);
        EXPECT_EQ(bmp.Pixel(c.width / 20, c.height / 10), 0u) << "frame corner";
        EXPECT_EQ(bmp.Pixel(0, 0), 0xFFFFFFu);
    }
    EXPECT_EQ(FileBytes(file), before);
}

// Five files at four a page: page 0 full, page 1 with one block at the top left.
TEST(Pictures, NumberedPagesInTheFolder) {
    ScratchFolder folder;
    fs::create_directory(folder / "pt");
    fs::create_directory(folder / "out");
    std::vector<std::string> args{"pictures", "--per-page", "4", "-o", folder / "out"};
    for (const char* sample : {"P1.pt", "P4.pt", "P5.pt", "P6.pt", "P8.pt"})
        args.push_back(CopySample(sample, folder / ("pt/" + std::string(sample))));
    const CliRun run = RunTool(args);
    ASSERT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.out, "批量图片已保存至" + folder / "out/*.bmp" + "（共 2 页）\n");

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder / "out"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names, (std::vector<std::string>{"0.bmp", "1.bmp"}));
    const Bmp first{folder / "out/0.bmp"};
    const Bmp second{folder / "out/1.bmp"};
    for (const Bmp* page : {&first, &second}) {
        EXPECT_EQ(page->Size(), 18'408'054u);
        EXPECT_EQ(page->Width(), 2080);
        EXPECT_EQ(page->Height(), 2950);
    }
    // Frame corners of the four blocks: rows of 2950 / 2, columns from 0 and from 1045.
    for (const auto& [x, y] : {std::pair{0, 0}, {1045, 0}, {0, 1475}, {1045, 1475}}) {
        EXPECT_EQ(first.Pixel(x, y), 0u) << x << "," << y;
        EXPECT_EQ(second.Pixel(x, y), x == 0 && y == 0 ? 0u : 0xFFFFFFu) << x << "," << y;
    }
}

TEST(Pictures, UnreadableFilesAndUnwritablePagesAreNamed) {
    ScratchFolder folder;
    const std::string good = CopySample("P1.pt", folder / "a.pt");
    const std::string missing = folder / "missing.pt";
    fs::create_directory(folder / "out");

    const CliRun run = RunTool({"pictures", "-o", folder / "out", good, missing});
    EXPECT_EQ(run.code, kExitFailed);
    EXPECT_NE(run.err.find(missing + ": 无法读取文件"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(folder / "out/0.bmp")) << "the others are still drawn";

    const CliRun blocked = RunTool({"pictures", "-o", folder / "none", good});
    EXPECT_EQ(blocked.code, kExitFailed);
    EXPECT_EQ(blocked.err, "tarvell-cli: " + folder / "none" +
                               ": 无法创建文件: " + tarvell::data::SystemReason(ENOENT) + "\n");
    EXPECT_EQ(blocked.out, "") << "nothing claimed as saved";
}

TEST(Pictures, UsageErrorsLeaveTheFilesAlone) {
    ScratchFolder folder;
    fs::create_directory(folder / "other");
    const std::string a = CopySample("P1.pt", folder / "a.pt");
    const std::string b = CopySample("P2.pt", folder / "other/b.pt");
    // A measurement file named like the first page, in the folder the pages would go to.
    const std::string page = CopySample("P3.pt", folder / "0.bmp");
    struct Case {
        std::vector<std::string> args;
        std::string inErr;
    };
    const std::vector<Case> cases{
        {{"picture"}, "需要恰好一个文件"},
        {{"picture", a, b}, "需要恰好一个文件"},
        {{"picture", "--size", "0x5", a}, "--size 须为 宽x高"},
        {{"picture", "--size", "800", a}, "--size 须为 宽x高"},
        {{"picture", "-o", a, a}, "将覆盖输入文件 " + a},
        {{"pictures", a}, "需要 -o DIR"},
        {{"pictures", "-o", folder / "other"}, "至少需要一个文件"},
        {{"pictures", "--per-page", "5", "-o", folder / "other", a}, "--per-page 须为"},
        {{"pictures", "-o", folder / "other", a, b}, "同一文件夹中: " + b},
        {{"pictures", "-o", folder / "", page}, "将覆盖输入文件 " + page},
    };
    for (const Case& c : cases) {
        const CliRun run = RunTool(c.args);
        EXPECT_EQ(run.code, kExitUsage) << c.args.back() << "\n" << run.err;
        EXPECT_NE(run.err.find(c.inErr), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(FileBytes(page), FileBytes(TARVELL_SAMPLES_DIR "/P3.pt"));
    EXPECT_FALSE(fs::exists(folder / "other/0.bmp"));
}

// In a folder others may write, a link planted at a name the commands make themselves (the
// picture beside the file, the numbered pages) is refused and left as it is, its target too; a
// name typed after -o may be a link, as in an editor.
TEST(Pictures, ALinkAtANameTheCommandMakesIsLeftAlone) {
    ScratchFolder folder;
    fs::create_directory(folder / "site");
    const std::string file = CopySample("P1.pt", folder / "site/P1.pt");
    const std::string other = CopySample("P2.pt", folder / "site/P2.pt");
    const std::string foreign = CopySample("P3.pt", folder / "someone-elses");
    const std::string picture = folder / "site/P1.bmp";
    const std::string page = folder / "site/1.bmp";
    const std::string refused = std::string(": 无法创建文件: ") + data::kRefusedLink + "\n";
    struct Case {
        std::string what;
        std::string link;   // where the link is planted
        std::string target; // what it points to
        std::vector<std::string> args;
    };
    std::vector<std::string> pages{"pictures", "--per-page", "4", "-o", folder / "site"};
    for (int i = 0; i < 5; ++i)
        pages.push_back(file); // two pages: 0.bmp and 1.bmp
    const std::vector<Case> cases{
        {"picture, link to another user's file", picture, foreign, {"picture", file}},
        {"picture, link to a file of the folder", picture, other, {"picture", file}},
        {"picture, link to nothing", picture, folder / "site/none", {"picture", file}},
        {"second page, link to another user's file", page, foreign, pages},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<char> before = FileBytes(c.target);
        fs::create_symlink(c.target, c.link);
        const CliRun run = RunTool(c.args);
        EXPECT_EQ(run.code, kExitFailed);
        EXPECT_EQ(run.err, "tarvell-cli: " + c.link + refused);
        EXPECT_EQ(run.out, "");
        ASSERT_TRUE(fs::is_symlink(c.link));
        EXPECT_EQ(fs::read_symlink(c.link), c.target);
        EXPECT_EQ(FileBytes(c.target), before);
        EXPECT_FALSE(fs::exists(folder / "site/0.bmp")) << "nothing written before the refusal";
        fs::remove(c.link);
    }

    // Typed after -o, a link is written through and stays a link.
    const std::string typed = folder / "typed.bmp";
    fs::create_symlink(folder / "someone-elses", typed);
    const CliRun run = RunTool({"picture", "-o", typed, file});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    EXPECT_TRUE(fs::is_symlink(typed));
    EXPECT_EQ(Bmp{foreign}.Width(), 800);
}

} // namespace
} // namespace tarvell::cli

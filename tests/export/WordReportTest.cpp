#include "export/WordReport.h"

#include "data/RegularFile.h"
#include "data/SystemReason.h"
#include "data/TextCodec.h"
#include "gfx/RecordingSurface.h"
#include "support/Encoded.h"
#include "support/PtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace tarvell::exports {
namespace {

// Pages drawn on a recording surface: the blocks of each page are counted by their frames.
class CountingCanvas : public gfx::PageCanvas {
public:
    // Replaces any surface still held from the page before, so a run may begin several pages and
    // call End only once. The width is widened to size_t before the multiplication, so the pixel
    // count is not computed in int.
    gfx::Surface& Begin(gfx::Size size) override {
        surface_ = std::make_unique<gfx::RecordingSurface>(size, 96, 1080);
        pixels_.assign(static_cast<std::size_t>(size.width) * size.height, 0xFFFFFFFFu);
        size_ = size;
        return *surface_;
    }
    // Adds one entry to blocks per call, so the counts match the pages only if this is called once
    // for each page. It reads the recorded calls, so it has to come after Begin and before End,
    // which drops the surface.
    gfx::PixelImage Pixels() override {
        int frames = 0;
        for (const auto& call : surface_->CallsOf(gfx::DrawCall::Kind::Rectangle))
            frames += call.brush == gfx::Brush::White ? 1 : 0;
        blocks.push_back(frames);
        return {size_.width, size_.height, size_.width, pixels_};
    }
    void End() override {
        surface_.reset();
        pixels_.clear();
        ++ended;
    }
    std::vector<int> blocks; // per page
    int ended = 0;

private:
    std::unique_ptr<gfx::RecordingSurface> surface_;
    std::vector<std::uint32_t> pixels_;
    gfx::Size size_;
};

// Report lines are stored in the legacy code page.
std::string Legacy(const std::string& utf8) {
    return *data::EncodeLegacy(utf8, data::kDefaultCodePage);
}

// A newline at the end of the text adds no empty last line, and an empty text gives an empty list,
// so the tests can compare exact line counts.
std::vector<std::string> Lines(const char* text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class WordReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The library object is kept for the whole test: StandIn looks up its helper functions in
        // the copy loaded here.
        auto loaded = ReportLibrary::Load(STAND_IN_LIBRARY);
        ASSERT_TRUE(loaded) << loaded.error().detail;
        library = std::make_unique<ReportLibrary>(*loaded);
        job.selection.folder = folder / "";
        job.selection.folder.pop_back();
        job.outputPath = folder / "报告.doc";
    }
    // The order of Add calls is the order of the selection, which decides row order and skipped
    // indexes. Tests that need a missing file push a name into the selection without calling this.
    void Add(const std::string& name, test::PtBuilder file) {
        file.WriteTo(folder / name);
        job.selection.files.push_back(name);
    }
    // Builds a file whose row is predictable: channel 1 is selected, so the middle entry of each
    // length array is used, giving "2.500 1.250 1.125 5100". The post name is the third report
    // string and is stored as passed, while the title goes through Legacy.
    static test::PtBuilder Analysed(const std::string& post, const std::string& title = "T") {
        test::PtBuilder b;
        b.analysedFlag = 1;
        b.waveSpeed = 5100;
        b.selectedChannel = 1;
        b.totalLength = {0.0f, 2.5f, 0.0f};
        b.embeddedDepth = {0.0f, 1.25f, 0.0f};
        b.exposedLength = {0.0f, 1.125f, 0.0f};
        b.hasReportInfo = 1;
        b.reportStrings = {Legacy(title), "project", post, "2024", "unit", "who"};
        return b;
    }
    std::vector<std::string> Run() {
        outcome = RunWordReport(job, library->Calls(), canvas);
        auto calls = reinterpret_cast<const char* (*)()>(StandIn("StandIn_Calls"));
        return Lines(calls());
    }
    // Whether the stand-in's ColseWord writes a document.
    static void WriteOnClose(bool write) {
        reinterpret_cast<void (*)(int)>(StandIn("StandIn_WriteOnClose"))(write ? 1 : 0);
    }
    static void* StandIn(const char* name) {
        // RTLD_NOLOAD yields a handle only if the library is already loaded, so this reaches the
        // same instance, and the same recorded state, that the report used.
        return ::dlsym(::dlopen(STAND_IN_LIBRARY, RTLD_NOW | RTLD_NOLOAD), name);
    }
    // The write switch lives in the loaded library and not in the fixture, so it is turned off
    // here to keep one test's setting from reaching the next.
    void TearDown() override { WriteOnClose(false); }

    test::TempFolder folder;
    WordJob job;
    std::unique_ptr<ReportLibrary> library;
    CountingCanvas canvas;
    WordOutcome outcome;
};

TEST_F(WordReportTest, ElevenAnalysedFilesGiveElevenRowsAndTwoPages) {
    for (int i = 1; i <= 11; ++i)
        Add("p" + std::to_string(i) + ".pt",
            Analysed("K" + std::to_string(i), "标题" + std::to_string(i)));
    const auto calls = Run();
    // One open, eleven rows, one bookmarks call, two pages and one close make 16 lines.
    ASSERT_EQ(calls.size(), 1u + 11 + 1 + 2 + 1);
    EXPECT_EQ(calls.front(), "open 标题11");
    EXPECT_EQ(calls[1], "row K1 2.500 1.250 1.125 5100");
    EXPECT_EQ(calls[11], "row K11 2.500 1.250 1.125 5100");
    EXPECT_EQ(calls[12], "bookmarks");
    EXPECT_EQ(calls[13], "page 2080x2950");
    EXPECT_EQ(calls[14], "page 2080x2950");
    EXPECT_EQ(calls.back(), "close " + job.outputPath);
    EXPECT_EQ(canvas.blocks, (std::vector<int>{10, 1}));
    EXPECT_EQ(canvas.ended, 1); // the second page is drawn over the first one's memory
    EXPECT_EQ(outcome.rows, 11);
}

TEST_F(WordReportTest, TwentyFilesFillTwoPagesExactly) {
    for (int i = 1; i <= 20; ++i)
        Add("p" + std::to_string(i) + ".pt", Analysed("K" + std::to_string(i)));
    Run();
    // An exact multiple of ten must not start a third, empty page.
    EXPECT_EQ(canvas.blocks, (std::vector<int>{10, 10}));
}

TEST_F(WordReportTest, OnlyAnalysedFilesButTheLastFileGivesTheTitle) {
    Add("a.pt", Analysed("A", "first"));
    test::PtBuilder notYet = Analysed("B", "second");
    // Only a flag of 1 earns a row: 0 here and 2 below are both left out. The title still comes
    // from c.pt, the last file that can be read, although it has no row and missing.pt follows it.
    notYet.analysedFlag = 0;
    Add("b.pt", notYet);
    test::PtBuilder other = Analysed("C", "last");
    other.analysedFlag = 2;
    Add("c.pt", other);
    job.selection.files.push_back("missing.pt");
    job.perPage = 4;
    const auto calls = Run();
    EXPECT_EQ(calls,
              (std::vector<std::string>{"open last", "row A 2.500 1.250 1.125 5100", "bookmarks",
                                        "page 2080x2950", "close " + job.outputPath}));
    EXPECT_EQ(canvas.blocks, std::vector<int>{1});
}

// Files are read again for their pages: one that changed since its row was written, or that
// can no longer be read, gets the slot of an unreadable file and is named, after the files the
// first reading skipped.
TEST_F(WordReportTest, AFileChangedOrGoneBeforeItsPageIsNamed) {
    Add("a.pt", Analysed("A"));
    Add("b.pt", Analysed("B"));
    Add("c.pt", Analysed("C"));
    job.selection.files.push_back("missing.pt");
    outcome = RunWordReport(job, library->Calls(), canvas, [&](const WordProgress& p) {
        // This fires once the last row is done and before any page is drawn, the moment when a
        // file can differ between its two readings.
        if (p.phase == WordProgress::Phase::Rows && p.done == p.total) {
            Analysed("B2").WriteTo(folder / "b.pt");
            std::filesystem::remove(folder / "c.pt");
        }
    });
    // All three rows were already written, and the two lost files keep their slots, so the page
    // still holds three blocks.
    EXPECT_EQ(outcome.rows, 3);
    EXPECT_EQ(outcome.pages, 1);
    EXPECT_EQ(canvas.blocks, std::vector<int>{3});
    ASSERT_EQ(outcome.skipped.size(), 3u);
    // missing.pt comes first although its index is 3, because the first reading's skips precede
    // those found while drawing pages.
    EXPECT_EQ(outcome.skipped[0].name, "missing.pt");
    EXPECT_EQ(outcome.skipped[1].index, 1u);
    EXPECT_EQ(outcome.skipped[1].error.detail, kFileChanged);
    EXPECT_EQ(outcome.skipped[2].index, 2u);
    EXPECT_EQ(outcome.skipped[2].error.code, data::ErrorCode::CannotRead);
}

// The report names the files its own reading could not take, by their place in the selection,
// analysed or not.
TEST_F(WordReportTest, NamesTheUnreadableFilesItMet) {
    Add("a.pt", Analysed("A"));
    job.selection.files.push_back("missing.pt");
    test::PtBuilder::WriteBytes(folder / "short.pt", {'x'});
    job.selection.files.push_back("short.pt");
    Add("b.pt", Analysed("B"));
    Run();
    EXPECT_EQ(outcome.rows, 2);
    std::vector<std::pair<std::size_t, data::ErrorCode>> skipped;
    for (const data::SkippedFile& file : outcome.skipped) {
        // The index counts places in the whole selection, so it must lead back to the same name.
        EXPECT_EQ(file.name, job.selection.files[file.index]);
        skipped.emplace_back(file.index, file.error.code);
    }
    EXPECT_EQ(skipped, (std::vector<std::pair<std::size_t, data::ErrorCode>>{
                           {1, data::ErrorCode::CannotRead}, {2, data::ErrorCode::BadFormat}}));
}

TEST_F(WordReportTest, NoAnalysedFileStillWritesTheDocument) {
    test::PtBuilder plain;
    plain.hasReportInfo = 1;
    plain.reportStrings = {Legacy("只有标题"), "", "", "", "", ""};
    Add("a.pt", plain);
    EXPECT_EQ(Run(),
              (std::vector<std::string>{"open 只有标题", "bookmarks", "close " + job.outputPath}));

    // With nothing selected there is no title either, so the open line ends right after its space.
    job.selection.files.clear();
    EXPECT_EQ(Run(), (std::vector<std::string>{"open ", "bookmarks", "close " + job.outputPath}));
}

TEST_F(WordReportTest, RowUsesTheInstrumentPostNameWithoutMetadataAndTheChannelRule) {
    test::PtBuilder b = Analysed("ignored");
    b.hasReportInfo = 0;
    b.fileText = "F-9";
    b.selectedChannel = -1;
    // With no channel selected (-1), the expected 3.000 is the third entry, the only one given an
    // index range here (10 to 90). The other two lengths have 0 in that entry, hence 0.000.
    b.topIndex = {0, 0, 10};
    b.bottomIndex = {0, 0, 90};
    b.totalLength = {0.0f, 0.0f, 3.0f};
    Add("a.pt", b);
    const auto calls = Run();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1], "row F-9 3.000 0.000 0.000 5100");
}

// The stand-in cannot tell whether it wrote (it has no Ferrox_LastStatus): only a new document
// at the path is a success, never the one that was there before.
TEST_F(WordReportTest, SuccessOnlyWhenANewDocumentIsAtThePath) {
    Add("a.pt", Analysed("A"));
    const struct {
        const char* name;
        bool oldDocument;
        bool libraryWrites;
    } cases[] = {
        {"nothing written", false, false},
        {"nothing written, an old document there", true, false},
        {"written", false, true},
        {"written over an old document", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so whatever an earlier case left there is removed before this
        // one sets its own starting state.
        std::filesystem::remove(job.outputPath);
        if (c.oldDocument)
            std::ofstream(job.outputPath) << "old";
        WriteOnClose(c.libraryWrites);
        Run();
        ASSERT_EQ(outcome.written.ok(), c.libraryWrites);
        if (!c.libraryWrites) {
            EXPECT_EQ(outcome.written.error().detail, kNoDocumentWritten);
        }
    }
}

// A name in the bytes of a Chinese Windows machine reaches the library as those bytes.
TEST_F(WordReportTest, TheOutputNameKeepsItsBytes) {
    Add("a.pt", Analysed("A"));
    job.outputPath = folder / test::Gb("报告.doc");
    WriteOnClose(true);
    Run();
    EXPECT_TRUE(outcome.written.ok()) << outcome.written.error().detail;
    // The folder listing is compared byte for byte, so a name converted to UTF-8, or a second file
    // beside it, would fail.
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"a.pt", test::Gb("报告.doc")}));
}

// An output that cannot be written is found before a file is read or a page drawn.
TEST_F(WordReportTest, AnOutputThatCannotBeWrittenIsFoundBeforeAnyPage) {
    for (int i = 1; i <= 5; ++i)
        Add("p" + std::to_string(i) + ".pt", Analysed("K"));
    // A named pipe exists at its path and has a valid parent folder, so only a check of the file
    // type can turn it down.
    ASSERT_EQ(::mkfifo((folder / "pipe.doc").c_str(), 0600), 0);
    const struct {
        std::string output;
        std::string reason;
    } cases[] = {
        {folder / "missing/报告.doc", tarvell::data::SystemReason(ENOENT)},
        {folder / "p1.pt/报告.doc", tarvell::data::SystemReason(ENOTDIR)},
        {folder / "pipe.doc", data::kNotRegularFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        job.outputPath = c.output;
        Run();
        ASSERT_FALSE(outcome.written.ok());
        EXPECT_EQ(outcome.written.error().detail, c.reason);
        // The canvas is shared by all three cases, so a page finished in an earlier one would show
        // here too.
        EXPECT_EQ(canvas.ended, 0);
        EXPECT_EQ(outcome.rows, 0);
    }
}

TEST(ReportLibraryLoad, MissingFileOrEntryPointIsRefusedWithTheReason) {
    const auto missing = ReportLibrary::Load("/nonexistent/lib/libFerrox.so");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, data::ErrorCode::CannotRead);

    // A bare name would make the system loader search its own folders, so it is refused instead of
    // being looked up.
    const auto relative = ReportLibrary::Load("libFerrox.so");
    ASSERT_FALSE(relative);

    const auto partial = ReportLibrary::Load(STAND_IN_PARTIAL_LIBRARY);
    ASSERT_FALSE(partial);
    EXPECT_EQ(partial.error().code, data::ErrorCode::BadFormat);
    // The detail is the name of the entry point that could not be found, which tells an incomplete
    // library from an absent one.
    EXPECT_EQ(partial.error().detail, "BookMarks_Tarvell");
}

TEST(ReportLibraryLoad, LibraryFolderBesideTheProgramsFolder) {
    // The program's name and its folder are dropped, leaving /opt/tarvell, and the library's place
    // under lib is added to that.
    EXPECT_EQ(ReportLibraryPath("/opt/tarvell/bin/tarvell"),
              "/opt/tarvell/lib/tarvell/libFerrox.so");
}

} // namespace
} // namespace tarvell::exports

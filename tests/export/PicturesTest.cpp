#include "export/Pictures.h"

#include "data/RegularFile.h"
#include "export/ReplacedInput.h"
#include "gfx/RecordingSurface.h"
#include "report/ReportLayout.h"
#include "support/PtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace tarvell::exports {
namespace {

namespace fs = std::filesystem;
using gfx::DrawCall;
using gfx::Point;
using gfx::RecordingSurface;
using gfx::Rect;
using gfx::Segment;

constexpr gfx::Pen kBlackPen{gfx::PenStyle::Solid, 1, gfx::kBlack};

bool HasLine(const RecordingSurface& s, Point from, Point to) {
    const auto lines = s.LinesWith(kBlackPen);
    return std::find(lines.begin(), lines.end(), Segment{from, to, kBlackPen}) != lines.end();
}

TEST(OnePicture, SizeIsAboutHalfTheViewsWidthAndItsHeight) {
    struct Case {
        gfx::Size client;
        gfx::Size picture;
    };
    for (const Case& c : {Case{{1000, 800}, {500, 800}}, Case{{1001, 600}, {501, 600}},
                          Case{{1603, 900}, {803, 900}}, Case{{3, 5}, {3, 5}}}) {
        EXPECT_EQ(OnePictureSize(c.client), c.picture) << c.client.width;
    }
}

// The picture of a 1000 x 800 view: 500 x 800, frame (25, 80)-(475, 720), rows 64 high.
TEST(OnePicture, LayoutOfAViewOf1000By800) {
    data::FileData record;
    record.hasReportInfo = 1;
    record.reportInfo = {"立柱检测", "G15", "K12", "2024-06-01", "检测中心", "张工"};
    record.waveSpeed = 5100;
    record.selectedChannel = -1; // none chosen: the channel with top and bottom markers
    record.topIndex[2] = 30;
    record.bottomIndex[2] = 400;
    record.exposedLength[2] = 1.25f;
    record.embeddedDepth[2] = 0.875f;
    RecordingSurface s(OnePictureSize({1000, 800}), 96);
    DrawOnePicture(s, record);

    ASSERT_FALSE(s.Calls().empty());
    const DrawCall& fill = s.Calls().front();
    EXPECT_EQ(fill.kind, DrawCall::Kind::FillSolidRect);
    EXPECT_EQ(fill.rect, (Rect{0, 0, 500, 800}));
    EXPECT_EQ(fill.color, gfx::kWhite);
    const auto frames = s.CallsOf(DrawCall::Kind::Rectangle);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().rect, (Rect{25, 80, 475, 720}));

    for (int y : {144, 208, 272, 336})
        EXPECT_TRUE(HasLine(s, {25, y}, {475, y})) << y;
    for (int x : {100, 250, 325})
        EXPECT_TRUE(HasLine(s, {x, 80}, {x, 336})) << x;

    // 黑体 at 15 points is 20 pixels high at 96 dpi in the recording model, each Chinese
    // character as wide; at 10 points 13. The title is centred on 0..475.
    const auto title = s.FindText("立柱检测");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->font, (gfx::Font{150, "黑体"}));
    EXPECT_EQ(title->topLeft, (Point{(475 - 80) / 2, 80 - 20 - 10}));

    // Every cell of the table: labels centred in 75-pixel cells, values a quarter of
    // "字体长度" (13) after theirs, all centred in rows of 64.
    const report::HeaderTexts texts = report::BlockTexts(record, 2);
    s.SetFont({100, "黑体"}); // to measure the labels as placed
    EXPECT_EQ(texts[2][3], "1.250  m");
    for (std::size_t row = 0; row < 4; ++row) {
        for (std::size_t cell = 0; cell < 4; ++cell) {
            const std::string& text = texts[row][cell];
            if (text.empty())
                continue;
            const auto placed = s.FindText(text);
            ASSERT_TRUE(placed) << text;
            const int start = 25 + (cell >= 2 ? 225 : 0);
            const int width = s.GetTextExtent(text).width;
            const int x = cell % 2 == 0 ? start + (75 - width) / 2 : start + 75 + 13;
            EXPECT_EQ(placed->topLeft, (Point{x, 80 + 64 * static_cast<int>(row) + (64 - 13) / 2}))
                << text;
            EXPECT_EQ(placed->font, (gfx::Font{100, "黑体"})) << text;
            EXPECT_TRUE(placed->transparent) << text;
        }
    }

    // The waveform panel fills the lower six rows, for channel 2.
    const auto midline = s.LinesWith({gfx::PenStyle::Dot, 1, gfx::kBlack});
    ASSERT_EQ(midline.size(), 1u);
    EXPECT_EQ(midline[0].from, (Point{25, 336 + (720 - 336) / 2}));
    EXPECT_EQ(midline[0].to, (Point{475, 336 + (720 - 336) / 2}));
    EXPECT_TRUE(s.FindText("信号:3"));
}

// Spikes at samples 60 (up) and 300 (down) with the top and bottom markers where the screen
// draws their peaks: display index spread * (k - 1) for sample k, spread 2 on 512-sample records.
TEST(OnePicture, MarkersStandOnThePeaksTheScreenMarks) {
    for (const std::int32_t count : {512, 1024}) {
        const std::int32_t spread = count == 512 ? 2 : 1;
        data::FileData record;
        record.sampleCount = count;
        record.sampleInterval = 20;
        record.channelFilter = {0, 0, 0};
        record.rawSamples[0][60] = 1500;
        record.rawSamples[0][300] = -1500;
        record.topIndex[0] = spread * 59;
        record.bottomIndex[0] = spread * 299;
        RecordingSurface s(OnePictureSize({1000, 800}), 96);
        DrawOnePicture(s, record);

        const auto curve = s.LinesWith({gfx::PenStyle::Solid, 1, {255, 0, 0}});
        const auto byY = [](const Segment& a, const Segment& b) { return a.to.y < b.to.y; };
        const int rising = std::min_element(curve.begin(), curve.end(), byY)->to.x;
        const int falling = std::max_element(curve.begin(), curve.end(), byY)->to.x;
        for (const auto& [color, x] : {std::pair{gfx::Color{0, 0, 255}, rising},
                                       std::pair{gfx::Color{255, 0, 0}, falling}}) {
            const auto lines = s.LinesWith({gfx::PenStyle::Dot, 1, color});
            ASSERT_EQ(lines.size(), 1u) << count;
            EXPECT_EQ(lines[0].from.x, x) << count;
            EXPECT_EQ(lines[0].to.x, x) << count;
        }
    }
}

TEST(OnePicture, PathBesideTheFile) {
    struct Case {
        const char* file;
        const char* picture;
    };
    for (const Case& c : {
             Case{"/d/ABC.PT", "/d/ABC.bmp"},
             Case{"/d/abc.Pt", "/d/abc.bmp"},
             Case{"/d/x.pt.data/a.pt", "/d/x.pt.data/a.bmp"},
             Case{"/d/x.pt.data/a", "/d/x.pt.data/a.bmp"}, // no extension: appended
             Case{"/d/a.pt.bak", "/d/a.pt.bak.bmp"},       // only the final extension counts
             Case{"/d/apt", "/d/apt.bmp"},
             Case{"a.pt", "a.bmp"},
         }) {
        EXPECT_EQ(PicturePath(c.file), c.picture) << c.file;
    }
}

// A canvas that records each page's drawing and hands out a 2 x 2 white image, so that the
// batch writes real but small files.
class RecordingCanvas : public gfx::PageCanvas {
public:
    gfx::Surface& Begin(gfx::Size size) override {
        EXPECT_FALSE(open_) << "a page begun before the previous one was freed";
        open_ = true;
        pages.emplace_back(size);
        return pages.back();
    }
    gfx::PixelImage Pixels() override { return {2, 2, 2, pixels_}; }
    void End() override { open_ = false; }
    bool Open() const { return open_; }

    std::deque<RecordingSurface> pages;

private:
    bool open_ = false;
    std::vector<std::uint32_t> pixels_ = std::vector<std::uint32_t>(4, 0xFFFFFFFF);
};

std::string PathOf(const test::TempFolder& folder) {
    std::string path = folder / "";
    path.pop_back(); // the trailing separator
    return path;
}

// A folder of `count` measurement files named f0.pt, f1.pt, ..., analysed or not in turn, and
// a folder for the pictures.
struct Selection {
    test::TempFolder ptDir;
    test::TempFolder outDir;
    report::ReportSource source;
    std::string out = PathOf(outDir);

    explicit Selection(int count) {
        source.folder = PathOf(ptDir);
        for (int i = 0; i < count; ++i) {
            test::PtBuilder b;
            b.fileText = "F" + std::to_string(i);
            b.analysedFlag = i % 2;
            const std::string name = "f" + std::to_string(i) + ".pt";
            b.WriteTo(source.folder + "/" + name);
            source.files.push_back(name);
        }
    }
    std::vector<std::string> Written() const { return outDir.Entries(); }
};

TEST(BatchPictures, PagesOfTenBlocksNumberedFromZero) {
    struct Case {
        int files;
        std::vector<std::size_t> blocksPerPage;
    };
    for (const Case& c : {Case{11, {10, 1}}, Case{20, {10, 10}}, Case{0, {}}}) {
        Selection selection(c.files);
        test::PtBuilder::WriteBytes(selection.out + "/0.bmp", {'o', 'l', 'd'});
        RecordingCanvas canvas;
        std::vector<std::pair<int, int>> calls;
        const BatchOutcome outcome =
            WriteBatchPictures(selection.source, 10, selection.out, canvas, [&](int done, int all) {
                calls.emplace_back(done, all);
                return true;
            });

        const int pages = static_cast<int>(c.blocksPerPage.size());
        EXPECT_EQ(outcome.pages, pages) << c.files;
        EXPECT_EQ(outcome.written, pages) << c.files;
        EXPECT_TRUE(outcome.Complete() && !outcome.cancelled && !outcome.failure) << c.files;
        ASSERT_EQ(canvas.pages.size(), c.blocksPerPage.size()) << c.files;
        for (std::size_t p = 0; p < canvas.pages.size(); ++p) {
            const RecordingSurface& page = canvas.pages[p];
            EXPECT_EQ(page.GetSize(), (gfx::Size{2080, 2950}));
            // Each block starts with its white frame.
            const auto rects = page.CallsOf(DrawCall::Kind::Rectangle);
            const auto frames = std::count_if(rects.begin(), rects.end(), [](const DrawCall& r) {
                return r.brush == gfx::Brush::White;
            });
            EXPECT_EQ(static_cast<std::size_t>(frames), c.blocksPerPage[p]) << c.files << " " << p;
            ASSERT_FALSE(rects.empty());
            EXPECT_EQ(rects.front().rect, report::PicturePageSlots(10).front());
            // The page's first block is file 10 p, the files in the order given.
            EXPECT_TRUE(page.FindText("F" + std::to_string(10 * p))) << c.files << " page " << p;
        }
        EXPECT_FALSE(canvas.Open());

        std::vector<std::string> expected;
        std::vector<std::pair<int, int>> expectedCalls;
        for (int p = 0; p < pages; ++p) {
            expected.push_back(PageFileName(p));
            expectedCalls.emplace_back(p + 1, pages);
        }
        if (pages == 0)
            expected.push_back("0.bmp"); // not a page of this batch: left alone
        EXPECT_EQ(selection.Written(), expected) << c.files;
        EXPECT_EQ(calls, expectedCalls) << c.files;
        // The older 0.bmp is replaced by the 2 x 2 picture (54 + 2 rows of 8 bytes).
        EXPECT_EQ(fs::file_size(selection.out + "/0.bmp"), pages > 0 ? 70u : 3u) << c.files;
    }
}

// The batch names the files it could not read, by their place in the selection, from its own
// reading of them.
TEST(BatchPictures, NamesTheUnreadableFilesItMet) {
    Selection selection(12);
    test::PtBuilder::WriteBytes(selection.source.folder + "/f3.pt", {'x'});
    selection.source.files.push_back("gone.pt");
    RecordingCanvas canvas;
    const BatchOutcome outcome = WriteBatchPictures(selection.source, 10, selection.out, canvas);
    EXPECT_TRUE(outcome.Complete());
    using Named = std::tuple<std::size_t, std::string, data::ErrorCode>;
    std::vector<Named> named;
    for (const data::SkippedFile& file : outcome.skipped)
        named.emplace_back(file.index, file.name, file.error.code);
    EXPECT_EQ(named, (std::vector<Named>{{3, "f3.pt", data::ErrorCode::BadFormat},
                                         {12, "gone.pt", data::ErrorCode::CannotRead}}));
}

TEST(BatchPictures, CancelStopsBetweenPages) {
    Selection selection(25);
    RecordingCanvas canvas;
    const BatchOutcome outcome = WriteBatchPictures(selection.source, 10, selection.out, canvas,
                                                    [](int done, int) { return done < 2; });
    EXPECT_EQ(outcome.pages, 3);
    EXPECT_EQ(outcome.written, 2);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_FALSE(outcome.failure);
    EXPECT_EQ(canvas.pages.size(), 2u);
    EXPECT_EQ(selection.Written(), (std::vector<std::string>{"0.bmp", "1.bmp"}));
}

TEST(BatchPictures, StopsAtTheFirstPageThatCannotBeWritten) {
    struct Case {
        const char* what;
        int failingPage;
        bool bindsRoot; // permissions do not bind the superuser
        void (*prepare)(const std::string& out);
    };
    const Case cases[] = {
        {"a file where the folder should be", 0, true,
         [](const std::string& out) {
             fs::remove(out);
             test::PtBuilder::WriteBytes(out, {'x'});
         }},
        {"a folder without write permission", 0, false,
         [](const std::string& out) { ::chmod(out.c_str(), 0555); }},
        {"a folder where the second page goes", 1, true,
         [](const std::string& out) { fs::create_directory(out + "/1.bmp"); }},
        // The page names are the program's own: a link planted there is not written through.
        {"a symbolic link where the second page goes", 1, true,
         [](const std::string& out) {
             test::PtBuilder::WriteBytes(out + "/kept", {'k'});
             fs::create_symlink(out + "/kept", out + "/1.bmp");
         }},
    };
    for (const Case& c : cases) {
        if (!c.bindsRoot && ::geteuid() == 0)
            continue;
        Selection selection(25);
        c.prepare(selection.out);
        RecordingCanvas canvas;
        const BatchOutcome outcome =
            WriteBatchPictures(selection.source, 10, selection.out, canvas);
        ::chmod(selection.out.c_str(), 0755);

        ASSERT_TRUE(outcome.failure) << c.what;
        const std::string path = selection.out + "/" + PageFileName(c.failingPage);
        EXPECT_EQ(outcome.failure->page, c.failingPage) << c.what;
        EXPECT_EQ(outcome.failure->path, path) << c.what;
        EXPECT_EQ(outcome.failure->error.code, data::ErrorCode::CannotCreate) << c.what;
        EXPECT_EQ(outcome.failure->error.detail.rfind(path + ": ", 0), 0u)
            << c.what << ": " << outcome.failure->error.detail;
        EXPECT_EQ(outcome.written, c.failingPage) << c.what;
        EXPECT_FALSE(outcome.Complete()) << c.what;
        EXPECT_EQ(canvas.pages.size(), static_cast<std::size_t>(c.failingPage + 1)) << c.what;
        EXPECT_FALSE(canvas.Open()) << c.what;
        EXPECT_FALSE(fs::exists(selection.out + "/" + PageFileName(c.failingPage + 1))) << c.what;
    }
}

// The check before a batch: the first page that is a file of the selection by any name (a hard
// or symbolic link, another spelling of the folder), with the first input of that file; none
// when the pages are new or other files, however many inputs there are.
TEST(BatchPictures, APageThatIsAnInputByAnyNameIsFound) {
    Selection selection(40);
    std::vector<std::string> inputs = ExportInputs(selection.source);
    inputs.push_back(selection.source.folder + "/./f7.pt"); // the same file again, later
    const std::vector<std::string> pages = BatchPagePaths(selection.out, 4);
    ASSERT_EQ(pages.back(), selection.out + "/3.bmp");
    EXPECT_FALSE(FindReplacedInput(pages, inputs)) << "no page exists yet";

    test::PtBuilder::WriteBytes(pages[0], {'o', 'l', 'd'});
    EXPECT_FALSE(FindReplacedInput(pages, inputs)) << "an older page is no input";

    struct Case {
        const char* what;
        std::function<void(const std::string& input, const std::string& page)> make;
    };
    const Case cases[] = {
        {"hard link",
         [](const std::string& in, const std::string& page) { fs::create_hard_link(in, page); }},
        {"symbolic link",
         [](const std::string& in, const std::string& page) { fs::create_symlink(in, page); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(pages[2]);
        fs::remove(pages[3]);
        c.make(inputs[31], pages[3]);
        c.make(inputs[7], pages[2]);
        const auto replaced = FindReplacedInput(pages, inputs);
        ASSERT_TRUE(replaced);
        EXPECT_EQ(replaced->output, 2u);
        EXPECT_EQ(replaced->input, 7u); // not its later spelling
        EXPECT_EQ(FindReplacedInput(std::span(pages).subspan(3), inputs)->input, 31u);
    }
}

// A link at a page name stays as it was, and so does what it points to, also when that is
// nothing yet.
TEST(BatchPictures, ALinkAtAPageNameIsRefusedAndKept) {
    for (const bool dangling : {false, true}) {
        Selection selection(3);
        const std::string target = selection.source.folder + "/f1.pt";
        const std::string link = selection.out + "/0.bmp";
        fs::create_symlink(dangling ? target + ".none" : target, link);
        const std::vector<std::uint8_t> before = test::ReadBytes(target);
        RecordingCanvas canvas;
        const BatchOutcome outcome =
            WriteBatchPictures(selection.source, 10, selection.out, canvas);
        ASSERT_TRUE(outcome.failure) << dangling;
        EXPECT_EQ(outcome.failure->error.detail, link + ": " + data::kRefusedLink);
        EXPECT_EQ(outcome.written, 0);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(test::ReadBytes(target), before);
        EXPECT_FALSE(fs::exists(target + ".none"));
    }
}

} // namespace
} // namespace tarvell::exports

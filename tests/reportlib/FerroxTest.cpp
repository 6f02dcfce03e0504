#include "reportlib/Ferrox.h"

#include "data/SystemReason.h"
#include "support/FileSizeLimit.h"
#include "support/OddLengths.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <png.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace tarvell::reportlib {
namespace {

using test::FileSizeLimit;
using test::ReadBytes;
using test::TempFolder;

// The library as the program sees it: loaded by its path, the calls looked up by name.
template <class Fn> Fn Lookup(void* handle, const char* name) {
    return reinterpret_cast<Fn>(::dlsym(handle, name));
}

FerroxCalls Load() {
    FerroxCalls library{};
    void* handle = ::dlopen(FERROX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return library;
    library.openWord = Lookup<OpenWord_Tarvell_fn>(handle, FERROX_OPEN_WORD);
    library.writeInfo = Lookup<WirteInfo_Tarvell_fn>(handle, FERROX_WRITE_INFO);
    library.bookMarks = Lookup<BookMarks_Tarvell_fn>(handle, FERROX_BOOKMARKS);
    library.drawBmp = Lookup<MG_DrawBMP_fn>(handle, FERROX_DRAW_BMP);
    library.closeWord = Lookup<ColseWord_fn>(handle, FERROX_CLOSE_WORD);
    library.lastStatus = Lookup<Ferrox_LastStatus_fn>(handle, FERROX_LAST_STATUS);
    return library;
}

// Zero-terminated UTF-16 as the calls take it.
class Text {
public:
    Text(std::u16string_view text) : units_(text.begin(), text.end()) { units_.push_back(0); }
    // An ASCII folder path ending in "/" followed by a name.
    Text(const std::string& folder, std::u16string_view name)
        : units_(folder.begin(), folder.end()) {
        units_.insert(units_.end(), name.begin(), name.end());
        units_.push_back(0);
    }
    const FerroxChar* get() const { return units_.data(); }

private:
    std::vector<FerroxChar> units_;
};

// A page picture owned by the test: white, with rectangles, rows padded past the width.
class TestPage {
public:
    TestPage(int width, int height)
        : width_(width), height_(height), stride_(width + 3),
          pixels_(static_cast<std::size_t>(stride_ * height), 0xFFFFFFFFu) {
        for (int y = 0; y < height; ++y)
            std::fill_n(pixels_.begin() + y * stride_ + width, 3, 0xFF123456u); // padding
    }

    void Fill(int x, int y, int w, int h, std::uint32_t argb) {
        for (int row = y; row < y + h; ++row)
            std::fill_n(pixels_.begin() + row * stride_ + x, w, argb);
    }

    FerroxPage View() const { return {width_, height_, stride_, pixels_.data()}; }

    // The bytes an RGB decoder gives for this page: alpha dropped, padding skipped.
    std::vector<std::uint8_t> Rgb() const {
        std::vector<std::uint8_t> rgb;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const std::uint32_t p = pixels_[static_cast<std::size_t>(y * stride_ + x)];
                rgb.insert(rgb.end(),
                           {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                            static_cast<std::uint8_t>(p)});
            }
        return rgb;
    }

    // What a caller does once the call returned: the memory is reused.
    void Scribble() { std::fill(pixels_.begin(), pixels_.end(), 0xFF000000u); }

private:
    int width_;
    int height_;
    int stride_;
    std::vector<std::uint32_t> pixels_;
};

// A report-like page: frames, a red curve stand-in, a grey block, one transparent pixel.
TestPage SamplePage(int width, int height, std::uint32_t accent) {
    TestPage page(width, height);
    page.Fill(4, 4, width - 8, 1, 0xFF000000u);
    page.Fill(4, height - 5, width - 8, 1, 0xFF000000u);
    page.Fill(10, 20, width / 2, 6, accent);
    page.Fill(width / 3, height / 2, 30, 12, 0xFF808080u);
    page.Fill(width - 20, height - 20, 1, 1, 0x00FF0000u);
    return page;
}

struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

Decoded DecodePng(const std::vector<std::uint8_t>& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return {};
    image.format = PNG_FORMAT_RGB;
    Decoded decoded{static_cast<int>(image.width), static_cast<int>(image.height),
                    std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr))
        return {};
    return decoded;
}

// The image data of a PNG unpacked by zlib, which checks the stream's sum (a reader that has
// all rows may not look at it); empty when zlib refuses the stream.
std::vector<std::uint8_t> InflatedImageData(const std::vector<std::uint8_t>& png) {
    std::vector<std::uint8_t> compressed;
    std::size_t expected = 0;
    const auto number = [&png](std::size_t at) {
        return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
               std::uint32_t{png[at + 2]} << 8 | png[at + 3];
    };
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = number(at);
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        if (type == "IHDR") // a filter byte and 3 bytes a pixel, per row
            expected = number(at + 12) * (1 + 3 * std::size_t{number(at + 8)});
        if (type == "IDAT")
            compressed.insert(compressed.end(), png.begin() + at + 8,
                              png.begin() + at + 8 + length);
        at += 12 + length;
    }
    std::vector<std::uint8_t> raw(expected + 1);
    uLongf size = raw.size();
    if (::uncompress(raw.data(), &size, compressed.data(), compressed.size()) != Z_OK ||
        size != expected)
        return {};
    raw.resize(size);
    return raw;
}

// The binary data (\binN) of every \pngblip picture group.
std::vector<std::vector<std::uint8_t>> EmbeddedPngs(const std::string& rtf) {
    std::vector<std::vector<std::uint8_t>> pngs;
    for (auto at = rtf.find("\\pngblip"); at != std::string::npos;
         at = rtf.find("\\pngblip", at + 1)) {
        const auto bin = rtf.find("\\bin", at);
        if (bin == std::string::npos || bin > rtf.find('}', at)) {
            pngs.emplace_back();
            continue;
        }
        std::size_t digits = 0;
        const std::size_t size = std::stoul(rtf.substr(bin + 4), &digits);
        const std::size_t start = bin + 4 + digits + 1; // one space ends the control word
        if (rtf[bin + 4 + digits] != ' ' || start + size >= rtf.size() ||
            rtf[start + size] != '}') {
            pngs.emplace_back();
            continue;
        }
        pngs.emplace_back(rtf.begin() + static_cast<std::ptrdiff_t>(start),
                          rtf.begin() + static_cast<std::ptrdiff_t>(start + size));
        at = start + size;
    }
    return pngs;
}

std::string ReadText(const std::string& path) {
    const auto bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

std::size_t Count(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

struct Status {
    int code = 0;
    std::string reason;
};

// Threads of this process, as the kernel counts them.
int ThreadCount() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    return -1;
}

class FerroxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { library_ = Load(); }

    void SetUp() override {
        ASSERT_NE(library_.openWord, nullptr) << FERROX_LIBRARY_PATH << ": " << ::dlerror();
        ASSERT_NE(library_.writeInfo, nullptr);
        ASSERT_NE(library_.bookMarks, nullptr);
        ASSERT_NE(library_.drawBmp, nullptr);
        ASSERT_NE(library_.closeWord, nullptr);
        ASSERT_NE(library_.lastStatus, nullptr);
    }

    const FerroxCalls& lib() const { return library_; }

    Status LastStatus(std::size_t size = 512) const {
        std::vector<char> buffer(size, 'x');
        const int code = library_.lastStatus(buffer.data(), buffer.size());
        return {code, buffer.data()};
    }

    // The document of the program's usual run: a title, three rows, the bookmark, two pages.
    // Returns the pages' expected RGB bytes; the pixels are scribbled over after each call.
    std::vector<std::vector<std::uint8_t>> WriteSample(const Text& path) const {
        lib().openWord(Text(u"护栏立柱埋深检测报告").get());
        const Text post1(u"K12+300-左-07");
        const Text post2(u"{A}\\B");
        const Text post3(u"P3");
        const WordRow rows[] = {{post1.get(), 2.0f, 1.2345f, 0.7655f, 5100.0f},
                                {post2.get(), 1.5f, 0.0005f, 1.4995f, 3999.6f},
                                {post3.get(), 12.25f, 10.875f, 1.375f, 4321.0f}};
        for (const WordRow& row : rows)
            lib().writeInfo(&row);
        lib().bookMarks();
        std::vector<std::vector<std::uint8_t>> expected;
        for (TestPage page :
             {SamplePage(208, 295, 0xFFFF0000u), SamplePage(295, 208, 0xFF0000FFu)}) {
            expected.push_back(page.Rgb());
            const FerroxPage view = page.View();
            lib().drawBmp(&view);
            page.Scribble();
        }
        lib().closeWord(path.get());
        return expected;
    }

private:
    static inline FerroxCalls library_{};
};

TEST_F(FerroxTest, WritesTitleTableBookmarksAndPagesAsRtf) {
    TempFolder folder;
    const auto expected = WriteSample(Text(folder / "", u"汇总表.doc"));

    EXPECT_EQ(LastStatus().code, FERROX_STATUS_WRITTEN);
    EXPECT_EQ(LastStatus().reason, "");
    // The UTF-16 path became the UTF-8 file name; no temporary file is left beside it.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"汇总表.doc"});
    const std::string rtf = ReadText(folder / "汇总表.doc");
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);

    // 护栏立柱埋深检测报告 as \u escapes, bold and larger.
    EXPECT_NE(rtf.find("\\b\\fs36 \\u25252?\\u26639?\\u31435?\\u26609?\\u22475?\\u28145?"
                       "\\u26816?\\u27979?\\u25253?\\u21578?\\par"),
              std::string::npos);
    // Header 编号 and 波速(m/s); the rows in order with their formatted values.
    EXPECT_NE(rtf.find("\\b \\u32534?\\u21495?\\cell"), std::string::npos);
    EXPECT_NE(rtf.find("\\b \\u27874?\\u-28641?(m/s)\\cell"), std::string::npos);
    const std::vector<std::string> cells = {"K12+300-\\u24038?-07\\cell",
                                            "2.000\\cell",
                                            "1.235\\cell",
                                            "0.766\\cell",
                                            "5100\\cell",
                                            "\\{A\\}\\\\B\\cell",
                                            "1.500\\cell",
                                            "0.001\\cell",
                                            "1.500\\cell",
                                            "4000\\cell",
                                            "P3\\cell",
                                            "12.250\\cell",
                                            "10.875\\cell",
                                            "1.375\\cell",
                                            "4321\\cell"};
    std::size_t at = 0;
    for (const std::string& cell : cells) {
        at = rtf.find(cell, at);
        ASSERT_NE(at, std::string::npos) << cell;
    }

    // The summary bookmark spans the table; each picture has its own and starts a page.
    const auto summaryStart = rtf.find("{\\*\\bkmkstart Summary}");
    const auto summaryEnd = rtf.find("{\\*\\bkmkend Summary}");
    ASSERT_NE(summaryStart, std::string::npos);
    ASSERT_NE(summaryEnd, std::string::npos);
    EXPECT_LT(summaryStart, rtf.find("\\trowd"));
    EXPECT_GT(summaryEnd, rtf.rfind("\\row"));
    EXPECT_EQ(Count(rtf, "\\pagebb{\\*\\bkmkstart Page1}{\\*\\bkmkend Page1}{\\pict\\pngblip"), 1u);
    EXPECT_EQ(Count(rtf, "\\pagebb{\\*\\bkmkstart Page2}{\\*\\bkmkend Page2}{\\pict\\pngblip"), 1u);
    // Both pages shown at the printable width of A4 with 2 cm margins.
    EXPECT_EQ(Count(rtf, "\\picw208\\pich295\\picwgoal9638\\pichgoal13669"), 1u);
    EXPECT_EQ(Count(rtf, "\\picw295\\pich208\\picwgoal9638\\pichgoal6796"), 1u);

    const auto pngs = EmbeddedPngs(rtf);
    ASSERT_EQ(pngs.size(), 2u);
    const std::pair<int, int> sizes[] = {{208, 295}, {295, 208}};
    for (std::size_t i = 0; i < pngs.size(); ++i) {
        const Decoded decoded = DecodePng(pngs[i]);
        EXPECT_EQ(decoded.width, sizes[i].first) << "page " << i + 1;
        EXPECT_EQ(decoded.height, sizes[i].second) << "page " << i + 1;
        EXPECT_TRUE(decoded.rgb == expected[i]) << "page " << i + 1 << " pixels differ";
    }
}

TEST_F(FerroxTest, EscapesTextForRtf) {
    const struct {
        std::u16string title;
        std::string rtf;
    } cases[] = {
        {u"a\\b{c}d", "a\\\\b\\{c\\}d"},
        {u"检测", "\\u26816?\\u27979?"},            // below U+8000: positive
        {u"量", "\\u-28209?"},                      // U+91CF: the signed 16-bit value
        {u"x\U0001D11Ey", "x\\u-10188?\\u-8930?y"}, // beyond the BMP: the surrogate pair
        {u"a\xD800z", "a\\u-3?z"},                  // a lone surrogate: U+FFFD
        {u"a\tb\nc", "a\\tab b c"},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        lib().openWord(Text(c.title).get());
        lib().closeWord(Text(folder / "", u"t.doc").get());
        EXPECT_NE(ReadText(folder / "t.doc").find("\\fs36 " + c.rtf + "\\par"), std::string::npos)
            << c.rtf;
    }
}

TEST_F(FerroxTest, ColseWordEndsTheDocument) {
    TempFolder folder;
    WriteSample(Text(folder / "", u"a.doc"));
    lib().closeWord(Text(folder / "", u"b.doc").get());

    // Without OpenWord: no title, only the table header, no pictures.
    const std::string rtf = ReadText(folder / "b.doc");
    EXPECT_EQ(LastStatus().code, FERROX_STATUS_WRITTEN);
    EXPECT_EQ(rtf.find("\\fs36"), std::string::npos);
    EXPECT_EQ(Count(rtf, "\\row"), 1u);
    EXPECT_EQ(rtf.find("Summary"), std::string::npos);
    EXPECT_EQ(rtf.find("\\pict"), std::string::npos);
}

TEST_F(FerroxTest, PagesThatCannotBeTakenAreLeftOutAndReported) {
    const TestPage good = SamplePage(80, 60, 0xFF00FF00u);
    const std::uint32_t pixel = 0xFFFFFFFFu;
    const struct {
        const char* name;
        bool noPage;
        FerroxPage page;
        const char* reason;
    } cases[] = {
        {"no page", true, {}, "没有图片"},
        {"no pixels", false, {10, 10, 10, nullptr}, "没有像素"},
        {"zero width", false, {0, 1, 1, &pixel}, "尺寸无效 0×1"},
        {"negative height", false, {1, -1, 1, &pixel}, "尺寸无效 1×-1"},
        {"stride below width", false, {2, 1, 1, &pixel}, "行宽小于图片宽度"},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lib().openWord(Text(u"T").get());
        const FerroxPage view = good.View();
        lib().drawBmp(&view);
        lib().drawBmp(c.noPage ? nullptr : &c.page);
        lib().drawBmp(&view);
        lib().closeWord(Text(folder / "", u"p.doc").get());

        const Status status = LastStatus();
        EXPECT_EQ(status.code, FERROX_STATUS_INCOMPLETE);
        EXPECT_EQ(status.reason, std::string("第2页图片未能加入：") + c.reason);
        const std::string rtf = ReadText(folder / "p.doc");
        EXPECT_EQ(EmbeddedPngs(rtf).size(), 2u);
        EXPECT_EQ(Count(rtf, "{\\*\\bkmkstart Page2}"), 1u);
    }

    // A short buffer gets whole characters only: "第" is three bytes, "页" would not fit.
    EXPECT_EQ(LastStatus(6).reason, "第2");
    EXPECT_EQ(LastStatus(4).reason, "第");
    EXPECT_EQ(LastStatus(3).reason, "");
    EXPECT_EQ(lib().lastStatus(nullptr, 0), FERROX_STATUS_INCOMPLETE);
}

TEST_F(FerroxTest, PathThatCannotBeWrittenWritesNothing) {
    TempFolder folder;
    std::ofstream(folder / "plain") << "a file, not a folder";
    const std::string before = ReadText(folder / "plain");

    WriteSample(Text(folder / "plain/", u"x.doc"));

    const Status status = LastStatus();
    EXPECT_EQ(status.code, FERROX_STATUS_FAILED);
    EXPECT_EQ(status.reason, tarvell::data::SystemReason(ENOTDIR));
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"plain"});
    EXPECT_EQ(ReadText(folder / "plain"), before);

    // The next document is written as usual.
    WriteSample(Text(folder / "", u"y.doc"));
    EXPECT_EQ(LastStatus().code, FERROX_STATUS_WRITTEN);
    EXPECT_EQ(LastStatus().reason, "");
}

// The pages are compressed on the library's thread while the caller goes on: each page here is
// overwritten and freed as soon as the call returns (under the sanitizer a late read of it
// fails the run), one cannot be taken, and a document left open before must not leak in.
TEST_F(FerroxTest, ManyPagesArriveCompleteAndInOrder) {
    const int threadsBefore = ThreadCount();
    lib().openWord(Text(u"left open").get());
    const TestPage stale = SamplePage(50, 50, 0xFF0000FFu);
    const FerroxPage staleView = stale.View();
    lib().drawBmp(&staleView);
    lib().drawBmp(&staleView);

    constexpr int kPages = 60;
    constexpr int kMissing = 31;
    lib().openWord(Text(u"T").get());
    std::vector<std::vector<std::uint8_t>> expected;
    for (int number = 1; number <= kPages; ++number) {
        if (number == kMissing) {
            lib().drawBmp(nullptr);
            continue;
        }
        // Each page a width and colour of its own, so a page out of place shows.
        auto page = std::make_unique<TestPage>(SamplePage(
            60 + number, 40, 0xFF000000u | static_cast<std::uint32_t>(number) * 0x030507u));
        expected.push_back(page->Rgb());
        const FerroxPage view = page->View();
        lib().drawBmp(&view);
        page->Scribble();
        page.reset();
    }
    TempFolder folder;
    lib().closeWord(Text(folder / "", u"many.doc").get());

    EXPECT_EQ(ThreadCount(), threadsBefore);
    const Status status = LastStatus();
    EXPECT_EQ(status.code, FERROX_STATUS_INCOMPLETE);
    EXPECT_EQ(status.reason, "第31页图片未能加入：没有图片");
    const std::string rtf = ReadText(folder / "many.doc");
    EXPECT_EQ(Count(rtf, "{\\*\\bkmkstart Page59}"), 1u);
    EXPECT_EQ(Count(rtf, "{\\*\\bkmkstart Page60}"), 0u);
    const auto pngs = EmbeddedPngs(rtf);
    ASSERT_EQ(pngs.size(), expected.size());
    for (std::size_t i = 0; i < pngs.size(); ++i) {
        const int number = static_cast<int>(i) + (static_cast<int>(i) + 1 < kMissing ? 1 : 2);
        const Decoded decoded = DecodePng(pngs[i]);
        EXPECT_EQ(decoded.width, 60 + number) << "page " << number;
        EXPECT_TRUE(decoded.rgb == expected[i]) << "page " << number << " pixels differ";
    }
}

// Pictures of every kind come back pixel for pixel: noise (literals only, over many code
// tables), bands of colour (long runs that are not white), a single column, a single pixel, and
// a wide white page with a line (runs longer than one match).
TEST_F(FerroxTest, PicturesOfAnyContentComeBackExactly) {
    std::mt19937 random(5);
    const auto page = [](int width, int height, const auto& pixel) {
        TestPage made(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                made.Fill(x, y, 1, 1, pixel(x, y));
        return made;
    };
    const std::uint32_t bands[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF123456u, 0xFFFFFFFFu};
    const TestPage pages[] = {
        page(300, 200, [&](int, int) { return static_cast<std::uint32_t>(random()); }),
        page(500, 60, [&](int x, int y) { return x == 250 ? 0xFF000000u : bands[(y / 3) % 4]; }),
        page(1, 300, [&](int, int) { return static_cast<std::uint32_t>(random()); }),
        page(1, 1, [](int, int) { return 0xFF808080u; }),
        page(2080, 12, [](int x, int y) { return y == 5 && x > 3 ? 0xFF000000u : 0xFFFFFFFFu; }),
    };

    lib().openWord(Text(u"T").get());
    for (const TestPage& p : pages) {
        const FerroxPage view = p.View();
        lib().drawBmp(&view);
    }
    TempFolder folder;
    lib().closeWord(Text(folder / "", u"kinds.doc").get());
    ASSERT_EQ(LastStatus().code, FERROX_STATUS_WRITTEN);

    const auto pngs = EmbeddedPngs(ReadText(folder / "kinds.doc"));
    ASSERT_EQ(pngs.size(), std::size(pages));
    for (std::size_t i = 0; i < pngs.size(); ++i) {
        const Decoded decoded = DecodePng(pngs[i]);
        EXPECT_TRUE(decoded.rgb == pages[i].Rgb()) << "page " << i + 1 << " pixels differ";
        EXPECT_FALSE(InflatedImageData(pngs[i]).empty()) << "page " << i + 1;
    }
}

// The disk fills half way through the text: the document written before stays, no temporary
// file is left, and the next document is written as usual.
TEST_F(FerroxTest, WriteFailingHalfWayLeavesTheFileAsItWas) {
    TempFolder folder;
    const Text path(folder / "", u"r.doc");
    WriteSample(path);
    const std::string before = ReadText(folder / "r.doc");

    // A thousand rows make the text far longer than the limit; the spooled page stays below it.
    lib().openWord(Text(u"T").get());
    const Text post(u"P");
    const WordRow row{post.get(), 2.0f, 1.0f, 1.0f, 4000.0f};
    for (int i = 0; i < 1000; ++i)
        lib().writeInfo(&row);
    const TestPage page = SamplePage(80, 60, 0xFFFF0000u);
    const FerroxPage view = page.View();
    lib().drawBmp(&view);
    {
        const FileSizeLimit limit(100000);
        lib().closeWord(path.get());
    }

    const Status status = LastStatus();
    EXPECT_EQ(status.code, FERROX_STATUS_FAILED);
    EXPECT_EQ(status.reason, tarvell::data::SystemReason(EFBIG));
    EXPECT_EQ(ReadText(folder / "r.doc"), before);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"r.doc"});

    WriteSample(path);
    EXPECT_EQ(LastStatus().code, FERROX_STATUS_WRITTEN);
}

// LibreOffice, run headless with a profile of its own, converting into `out`.
bool Convert(const TempFolder& folder, const std::string& format,
             const std::vector<std::string>& files) {
    std::string command = "soffice -env:UserInstallation=file://" + (folder / "profile") +
                          " --headless --convert-to '" + format + "' --outdir '" +
                          (folder / "out") + "'";
    for (const std::string& file : files)
        command += " '" + file + "'";
    command += " >'" + (folder / "soffice.log") + "' 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string Output(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

TEST_F(FerroxTest, LibreOfficeReadsTheTextAndOnePicturePerPage) {
    ASSERT_EQ(std::system("command -v soffice >/dev/null 2>&1"), 0)
        << "LibreOffice (soffice) reads the documents back: install it with "
           "scripts/install-deps --test";
    TempFolder folder;
    WriteSample(Text(folder / "", u"汇总表.doc"));
    lib().openWord(Text(u"").get());
    lib().bookMarks();
    lib().closeWord(Text(folder / "", u"empty.doc").get());

    ASSERT_TRUE(
        Convert(folder, "txt:Text (encoded):UTF8", {folder / "汇总表.doc", folder / "empty.doc"}))
        << ReadText(folder / "soffice.log");
    const std::string text = ReadText(folder / "out/汇总表.txt");
    for (const char* part : {"护栏立柱埋深检测报告", "编号", "总长(m)", "埋深(m)", "外露(m)",
                             "波速(m/s)", "K12+300-左-07", "{A}\\B", "1.235", "0.766", "5100",
                             "0.001", "4000", "12.250", "10.875", "4321"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " not in:\n" << text;
    const std::string empty = ReadText(folder / "out/empty.txt");
    EXPECT_NE(empty.find("编号"), std::string::npos) << empty;
    EXPECT_EQ(empty.find("检测"), std::string::npos) << empty;

    ASSERT_TRUE(Convert(folder, "pdf", {folder / "汇总表.doc"}))
        << ReadText(folder / "soffice.log");
    const std::string pdf = folder / "out/汇总表.pdf";
    const std::string info = Output("pdfinfo '" + pdf + "'");
    const auto pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    EXPECT_EQ(std::atoi(info.c_str() + pages + 6), 3) << info; // the table's page, two pictures
    // pdfimages -list: two header lines, then page, num, type, width, height, ... per image.
    std::istringstream list(Output("pdfimages -list '" + pdf + "'"));
    std::vector<std::tuple<int, int, int>> images;
    std::string line;
    for (int skip = 0; skip < 2 && std::getline(list, line); ++skip) {
    }
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        int page = 0, num = 0, width = 0, height = 0;
        std::string type;
        if (fields >> page >> num >> type >> width >> height)
            images.emplace_back(page, width, height);
    }
    const std::vector<std::tuple<int, int, int>> want = {{2, 208, 295}, {3, 295, 208}};
    EXPECT_EQ(images, want);
}

// A length that was not measured, or a wave speed that is no number, leaves its cell empty;
// a zero is printed without a minus sign. LibreOffice reads the table back the same way.
TEST_F(FerroxTest, LengthsNotMeasuredLeaveTheirCellsEmpty) {
    const std::vector<test::OddLength> cases = test::OddLengths();
    std::vector<std::u16string> posts;
    for (std::size_t i = 0; i < cases.size(); ++i)
        posts.push_back(u"R" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
    TempFolder folder;
    lib().openWord(Text(u"T").get());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Text post(posts[i]);
        const float v = cases[i].stored;
        const WordRow row{post.get(), v, v, v, 5100.0f};
        lib().writeInfo(&row);
    }
    const Text post(u"S");
    for (const float speed : {std::numeric_limits<float>::quiet_NaN(), -0.4f}) {
        const WordRow row{post.get(), 1.0f, 1.0f, 1.0f, speed};
        lib().writeInfo(&row);
    }
    lib().bookMarks();
    lib().closeWord(Text(folder / "", u"odd.doc").get());
    ASSERT_EQ(LastStatus().code, FERROX_STATUS_WRITTEN);

    const std::string rtf = ReadText(folder / "odd.doc");
    const std::string cell = "\\pard\\plain\\intbl\\qc\\f0\\fs21 ";
    std::size_t at = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string shown = cases[i].text.value_or("");
        std::string row = "R" + std::to_string(i) + "\\cell\n";
        for (int k = 0; k < 3; ++k)
            row += cell + shown + "\\cell\n";
        row += cell + "5100\\cell\n";
        at = rtf.find(row, at);
        ASSERT_NE(at, std::string::npos) << row;
    }
    for (const char* speed : {"", "0"}) {
        const std::string row = cell + "1.000\\cell\n" + cell + speed + "\\cell\n\\row";
        at = rtf.find(row, at);
        ASSERT_NE(at, std::string::npos) << row;
    }

    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice (soffice) is missing: the table was not read back";
    ASSERT_TRUE(Convert(folder, "txt:Text (encoded):UTF8", {folder / "odd.doc"}))
        << ReadText(folder / "soffice.log");
    const std::string text = ReadText(folder / "out/odd.txt");
    for (const char* absent : {"nan", "inf", "-0.000", "-0\n"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << " in:\n" << text;
    for (const char* present : {"0.000", "-0.001", "1.235"})
        EXPECT_NE(text.find(present), std::string::npos) << present << " not in:\n" << text;
}

} // namespace
} // namespace tarvell::reportlib

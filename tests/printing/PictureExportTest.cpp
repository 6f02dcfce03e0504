#include "printing/PictureExport.h"

#include "data/RegularFile.h"

#include "report/ReportLayout.h"
#include "support/PtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tarvell::printing {
namespace {

namespace fs = std::filesystem;

// A copy of a sample file (samples/README.md says what each shows) at `path`.
void CopySample(const std::string& sample, const std::string& path) {
    fs::copy_file(fs::path(TARVELL_SAMPLES_DIR) / sample, path);
}

std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

// The file is a bottom-up 24-bit BMP of `width` x `height` with the headers as written.
void ExpectBmp(const std::string& path, int width, int height, std::uint32_t fileSize) {
    ASSERT_EQ(fs::file_size(path), fileSize) << path;
    std::vector<std::uint8_t> b(54);
    std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(b.data()), 54);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(Get32(b, 2), fileSize);
    EXPECT_EQ(Get32(b, 10), 54u); // pixel data offset: no colour table
    EXPECT_EQ(Get32(b, 14), 40u);
    EXPECT_EQ(Get32(b, 18), static_cast<std::uint32_t>(width));
    EXPECT_EQ(Get32(b, 22), static_cast<std::uint32_t>(height));
    EXPECT_EQ(Get32(b, 26), 1u | (24u << 16)); // one plane, 24 bits per pixel
    EXPECT_EQ(Get32(b, 30), 0u);               // no compression
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

QImage ReadPicture(const std::string& path) {
    return QImage(QString::fromStdString(path), "BMP").convertToFormat(QImage::Format_RGB32);
}

void SaveArtifact(const QImage& image, const char* name) {
    QDir().mkpath(TARVELL_ARTIFACTS);
    image.save(QStringLiteral(TARVELL_ARTIFACTS "/") + QString::fromLatin1(name));
}

// Pixels in `area` for which `match` holds.
template <class Match> int CountPixels(const QImage& image, const QRect& area, Match match) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            n += match(row[x]) ? 1 : 0;
    }
    return n;
}

int CountPixels(const QImage& image, const QRect& area, QRgb colour) {
    return CountPixels(image, area, [colour](QRgb p) { return p == colour; });
}

// Pixels of (antialiased) black text.
int CountDark(const QImage& image, const QRect& area) {
    return CountPixels(image, area, [](QRgb p) { return qGray(p) < 128; });
}

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kRed = 0xFFFF0000;

// A view of 1000 x 800 gives a 500 x 800 picture: rows of 1500 bytes, 1,200,054 in all, with
// the frame from (25, 80) to (475, 720) and rows 64 high. The file keeps its bytes, also in a
// folder whose name holds ".pt".
TEST(OnePictureFile, BesideTheFileAt500By800) {
    test::TempFolder dir;
    const std::string folder = dir / "x.pt.data";
    fs::create_directory(folder);
    const std::string file = folder + "/ABC.PT";
    CopySample("P6.pt", file); // analysed, with Chinese report lines
    const std::vector<std::uint8_t> before = test::ReadBytes(file);

    const auto saved =
        SaveOnePicture(QString::fromStdString(file), {1000, 800}, data::kDefaultCodePage, 1080);
    ASSERT_TRUE(saved.ok()) << saved.error().detail;
    EXPECT_EQ(saved->toStdString(), folder + "/ABC.bmp");
    EXPECT_EQ(test::ReadBytes(file), before);
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"ABC.PT", "ABC.bmp"}));
    ExpectBmp(folder + "/ABC.bmp", 500, 800, 54 + 1500 * 800);

    const QImage picture = ReadPicture(folder + "/ABC.bmp");
    ASSERT_EQ(picture.size(), QSize(500, 800));
    SaveArtifact(picture, "one-picture.png");
    // The frame's outline lies inside (25, 80)-(475, 720); outside it the picture is white.
    for (const QPoint p : {QPoint(25, 80), QPoint(474, 80), QPoint(25, 719), QPoint(474, 719)})
        EXPECT_EQ(picture.pixel(p), kBlack) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(24, 80), QPoint(475, 300), QPoint(300, 720), QPoint(0, 0)})
        EXPECT_EQ(picture.pixel(p), kWhite) << p.x() << "," << p.y();
    for (const int y : {144, 208, 272, 336})
        EXPECT_EQ(picture.pixel(470, y), kBlack) << y;
    EXPECT_EQ(picture.pixel(470, 400), kWhite); // no grid line in the waveform panel
    // The title above the frame, text in the first label cell, the curve in the panel.
    EXPECT_GT(CountDark(picture, QRect(25, 40, 450, 39)), 100);
    EXPECT_GT(CountDark(picture, QRect(27, 82, 72, 61)), 30);
    EXPECT_GT(CountPixels(picture, QRect(26, 337, 448, 382), kRed), 300);
    EXPECT_EQ(CountPixels(picture, QRect(26, 81, 448, 254), kRed), 0);
}

TEST(OnePictureFile, FailuresSayWhy) {
    test::TempFolder dir;
    const std::string file = dir / "a.pt";
    CopySample("P1.pt", file);
    const auto missing =
        SaveOnePicture(QString::fromStdString(dir / "none.pt"), {1000, 800}, "GB18030", 1080);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, data::ErrorCode::CannotRead);

    fs::create_directory(dir / "a.bmp"); // binds the superuser too
    const auto blocked = SaveOnePicture(QString::fromStdString(file), {1000, 800}, "GB18030", 1080);
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().code, data::ErrorCode::CannotCreate);
    EXPECT_EQ(blocked.error().detail.rfind(dir / "a.bmp: ", 0), 0u) << blocked.error().detail;

    const auto empty = SaveOnePicture(QString::fromStdString(file), {0, 800}, "GB18030", 1080);
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().code, data::ErrorCode::CannotCreate);

    // A link at the picture's name, which the program makes itself, is refused: linked to the
    // measurement file, the file keeps its bytes.
    const std::string linked = dir / "b.pt";
    CopySample("P2.pt", linked);
    fs::create_symlink("b.pt", dir / "b.bmp");
    const std::vector<std::uint8_t> before = test::ReadBytes(linked);
    const auto looped =
        SaveOnePicture(QString::fromStdString(linked), {1000, 800}, "GB18030", 1080);
    ASSERT_FALSE(looped.ok());
    EXPECT_EQ(looped.error().code, data::ErrorCode::CannotCreate);
    EXPECT_EQ(looped.error().detail, dir / "b.bmp" + ": " + data::kRefusedLink);
    EXPECT_TRUE(fs::is_symlink(dir / "b.bmp"));
    EXPECT_EQ(test::ReadBytes(linked), before);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a.bmp", "a.pt", "b.bmp", "b.pt"}));
}

// Eleven files at ten a page: 0.bmp with ten blocks, 1.bmp with one at the top left and white
// elsewhere; an older 0.bmp is replaced. A page file is 18,408,054 bytes (rows of 6240).
TEST(BatchPictureFiles, ElevenFilesAtTenAPage) {
    test::TempFolder dir;
    report::ReportSource source;
    source.folder = dir / "pt";
    fs::create_directory(source.folder);
    for (int i = 1; i <= 11; ++i) { // P4, P6 and P8 analysed, the others not
        source.files.push_back("P" + std::to_string(i) + ".pt");
        CopySample(source.files.back(), source.folder + "/" + source.files.back());
    }
    const std::string out = dir / "pictures";
    fs::create_directory(out);
    test::PtBuilder::WriteBytes(out + "/0.bmp", {'o', 'l', 'd'});

    const exports::BatchOutcome outcome =
        SaveBatchPictures(source, 10, QString::fromStdString(out), 1080);
    ASSERT_TRUE(outcome.Complete() && outcome.pages == 2) << outcome.written;
    EXPECT_EQ(Names(out), (std::vector<std::string>{"0.bmp", "1.bmp"}));

    const std::vector<gfx::Rect> blocks = report::PicturePageSlots(10);
    const QImage first = ReadPicture(out + "/0.bmp");
    const QImage second = ReadPicture(out + "/1.bmp");
    ExpectBmp(out + "/0.bmp", 2080, 2950, 18'408'054);
    ExpectBmp(out + "/1.bmp", 2080, 2950, 18'408'054);
    ASSERT_EQ(first.size(), QSize(2080, 2950));
    ASSERT_EQ(second.size(), QSize(2080, 2950));
    SaveArtifact(first, "batch-page-0.png");

    for (const gfx::Rect& r : blocks) {
        const QRect inside(r.left + 1, r.top + 1, r.Width() - 2, r.Height() - 2);
        EXPECT_EQ(first.pixel(r.left, r.top), kBlack) << r.left << "," << r.top;
        EXPECT_EQ(first.pixel(r.right - 1, r.bottom - 1), kBlack) << r.left << "," << r.top;
        EXPECT_GT(CountPixels(first, inside, kRed), 300) << r.left << "," << r.top;
    }
    const gfx::Rect block = blocks.front();
    EXPECT_EQ(second.pixel(block.left, block.top), kBlack);
    EXPECT_GT(CountPixels(second, QRect(1, 1, block.Width() - 2, block.Height() - 2), kRed), 300);
    const auto notWhite = [](QRgb p) { return p != kWhite; };
    EXPECT_EQ(CountPixels(second, QRect(block.right, 0, 2080 - block.right, 2950), notWhite), 0);
    EXPECT_EQ(CountPixels(second, QRect(0, block.bottom, 2080, 2950 - block.bottom), notWhite), 0);
}

} // namespace
} // namespace tarvell::printing

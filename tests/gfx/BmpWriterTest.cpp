/*
 * Checks the BMP writer at two levels: the bytes EncodeBmp builds in memory, and what WriteBmp
 * leaves on disk. The encoding is read back field by field with the little-endian helpers and then
 * compared row by row. The disk tests cover refused images, a path that cannot be created and a
 * write that breaks off, looking at the error code and at the folder afterwards. Paths come from
 * TempPath.
 */
#include "gfx/BmpWriter.h"
#include "data/SystemReason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <unistd.h>

namespace tarvell::gfx {
namespace {

namespace fs = std::filesystem;

// Little-endian read; at + 3 must lie inside the vector, as nothing checks it here. The top byte
// is made unsigned first because a byte of 128 or more shifted by 24 does not fit in an int.
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}
std::uint32_t Get16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}

// The process id keeps test runs going on at the same time out of each other's files.
fs::path TempPath(const char* name) {
    return fs::temp_directory_path() /
           ("tarvell_gfx_" + std::to_string(::getpid()) + "_" + name + ".bmp");
}

TEST(BmpWriter, HeaderAndPaddedBottomUpRows) {
    // 3 x 2 pixels in rows 4 pixels apart; the 4th pixel of each row is not part of the image.
    const std::vector<std::uint32_t> pixels = {
        0xFF112233, 0xFF445566, 0x00778899, 0xFFDEAD00, //
        0xFFAABBCC, 0xFFDDEEFF, 0xFF010203, 0xFFDEAD00,
    };
    auto bmp = EncodeBmp({3, 2, 4, pixels});
    ASSERT_TRUE(bmp.ok());
    const auto& b = *bmp;
    // 3 pixels of 3 bytes make 9, and BMP rows end on a multiple of 4, hence 12; the file is 54 +
    // 24 = 78 bytes.
    const std::uint32_t rowSize = 12; // 9 bytes padded to 12
    ASSERT_EQ(b.size(), 54 + rowSize * 2);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(Get32(b, 2), b.size());
    EXPECT_EQ(Get32(b, 6), 0u);
    // The pixels start after the 14-byte file header and the 40-byte info header.
    EXPECT_EQ(Get32(b, 10), 54u);
    EXPECT_EQ(Get32(b, 14), 40u);
    EXPECT_EQ(Get32(b, 18), 3u);
    EXPECT_EQ(Get32(b, 22), 2u);
    EXPECT_EQ(Get16(b, 26), 1u);
    EXPECT_EQ(Get16(b, 28), 24u);
    // Compression, image size, the two resolutions and the two colour counts; without a dpi
    // argument the resolutions stay 0 too.
    for (std::size_t at : {30, 34, 38, 42, 46, 50}) {
        EXPECT_EQ(Get32(b, at), 0u) << at;
    }
    // The file's first row is the image's bottom row, blue-green-red, then 3 zero bytes.
    const std::vector<std::uint8_t> rows(b.begin() + 54, b.end());
    // The top byte of a pixel is dropped, so 0x00778899 is written like the opaque ones, and no
    // byte of the 0xFFDEAD00 filler may show up.
    const std::vector<std::uint8_t> expected = {
        0xCC, 0xBB, 0xAA, 0xFF, 0xEE, 0xDD, 0x03, 0x02, 0x01, 0, 0, 0,
        0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77, 0, 0, 0,
    };
    EXPECT_EQ(rows, expected);

    auto withDpi = EncodeBmp({3, 2, 4, pixels}, 96);
    ASSERT_TRUE(withDpi.ok());
    // Dots per metre: 96 / 0.0254 = 3779.5, rounded to 3780.
    EXPECT_EQ(Get32(*withDpi, 38), 3780u);
    EXPECT_EQ(Get32(*withDpi, 42), 3780u);
}

TEST(BmpWriter, RefusesInconsistentImagesWithoutCreatingAFile) {
    const std::vector<std::uint32_t> pixels(12, 0xFFFFFFFF);
    // The fourth image needs 16 pixels and has 12; the last needs 12 and has 11, one short.
    const PixelImage bad[] = {
        {0, 2, 4, pixels},  // empty
        {3, -1, 4, pixels}, // negative height
        {5, 2, 4, pixels},  // stride shorter than a row
        {4, 4, 4, pixels},  // more rows than pixels
        {4, 3, 4, std::span(pixels).first(11)},
    };
    const fs::path path = TempPath("bad");
    for (const PixelImage& image : bad) {
        const auto status = WriteBmp(path, image);
        ASSERT_FALSE(status.ok()) << image.width << "x" << image.height;
        EXPECT_EQ(status.error().code, data::ErrorCode::BadFormat);
        // Checked for each image, so a refusal has to come before the file is opened.
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST(BmpWriter, ReportsAFileThatCannotBeCreatedByPathAndReason) {
    const std::vector<std::uint32_t> pixels(4, 0xFF000000);
    // The parent folder is not created, which makes the system answer ENOENT.
    const fs::path path = TempPath("no_such_folder") / "x.bmp";
    const auto status = WriteBmp(path, {2, 2, 2, pixels});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, data::ErrorCode::CannotCreate);
    EXPECT_EQ(status.error().detail, path.string() + ": " + tarvell::data::SystemReason(ENOENT));
}

// A write that fails half way (here: past the process's file size limit) leaves the previous
// file as it was and no temporary file beside it.
TEST(BmpWriter, AFailedWriteLeavesThePreviousFile) {
    const fs::path folder = TempPath("partial");
    fs::create_directory(folder);
    const fs::path path = folder / "0.bmp";
    {
        std::ofstream old(path);
        old << "previous picture";
    }
    // Encoded, this is 54 + 200 * 600 = 120054 bytes, far beyond the 4096 allowed below.
    const std::vector<std::uint32_t> pixels(200 * 200, 0xFF336699);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error that
    // WriteBmp can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered, since a process may raise that again up to its hard limit.
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const auto status = WriteBmp(path, {200, 200, 200, pixels});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and handler are put back before the checks: a failed ASSERT leaves the test at once
    // and would pass them on to later tests.
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, data::ErrorCode::CannotCreate);
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "previous picture");
    // The one entry is 0.bmp; a leftover temporary file would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    fs::remove_all(folder);
}

} // namespace
} // namespace tarvell::gfx

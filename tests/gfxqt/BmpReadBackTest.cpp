/*
 * Writes a Qt image with WriteBmp, loads the file with Qt and compares the pixels, so that the
 * format is judged by a reader independent of the writer.
 */
#include "gfx/BmpWriter.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace tarvell::gfx {
namespace {

// Qt's own BMP reader checks what we write, for an odd width that needs row padding.
TEST(BmpWriter, QtReadsBackTheSamePixels) {
    // 7 pixels take 21 bytes, so a row in the file is padded to 24.
    QImage image(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Colours change along both axes and differ by channel, so flipped rows or swapped
            // channels would show.
            image.setPixel(x, y, qRgb(x * 36, y * 60, (x * 7 + y * 13) % 256));
        }
    }
    const auto pixels = std::span(reinterpret_cast<const std::uint32_t*>(image.constBits()),
                                  static_cast<std::size_t>(image.sizeInBytes() / 4));
    const auto path = std::filesystem::temp_directory_path() /
                      ("tarvell_gfx_readback_" + std::to_string(::getpid()) + ".bmp");
    // The stride is counted in pixels, hence the bytes per line divided by 4.
    const auto status = WriteBmp(
        path, {image.width(), image.height(), static_cast<int>(image.bytesPerLine() / 4), pixels});
    ASSERT_TRUE(status.ok()) << status.error().detail;

    QImage read(QString::fromStdString(path.string()), "BMP");
    // The image is already in memory; removing the file before the checks cleans up even when they
    // fail.
    std::filesystem::remove(path);
    ASSERT_FALSE(read.isNull());
    ASSERT_EQ(read.size(), image.size());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The file stores no alpha, so only the colour bytes are compared.
            EXPECT_EQ(read.pixel(x, y) & 0xFFFFFF, image.pixel(x, y) & 0xFFFFFF) << x << "," << y;
        }
    }
}

} // namespace
} // namespace tarvell::gfx

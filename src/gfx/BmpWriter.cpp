/*
 * Turns a PixelImage into the bytes of a 24-bit BMP in memory and writes them to disk. EncodeBmp
 * checks the image's shape and size first, then fills the headers and copies the rows from last to
 * first. WriteBmp touches the target once encoding has succeeded, so a bad image never replaces a
 * file.
 */
#include "gfx/BmpWriter.h"

#include <cmath>
#include <limits>
#include <string>

namespace tarvell::gfx {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;

// Stores the low 16 bits of `v` low byte first, whatever the machine's byte order; the caller
// makes sure that `at` + 1 lies inside `out`.
void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    Put16(out, at, v & 0xFFFFu);
    Put16(out, at + 2, v >> 16);
}

data::Error BadImage(std::string detail) {
    return {data::ErrorCode::BadFormat, std::move(detail)};
}

} // namespace

data::Result<std::vector<std::uint8_t>> EncodeBmp(const PixelImage& image, int dpi) {
    if (image.width <= 0 || image.height <= 0) {
        return BadImage("empty image");
    }
    if (image.stride < image.width) {
        return BadImage("row stride shorter than the width");
    }
    // The last row needs no stride padding behind it: width 3, height 2 and stride 4 need 4 + 3 =
    // 7 pixels. The 64-bit arithmetic keeps large dimensions from overflowing before the
    // comparison.
    const std::uint64_t needed =
        std::uint64_t(image.height - 1) * std::uint64_t(image.stride) + std::uint64_t(image.width);
    if (image.pixels.size() < needed) {
        return BadImage("fewer pixels than width, height and stride need");
    }
    // Rounds a row up to whole 32-bit words: at width 3, (72 + 31) / 32 * 4 = 12 bytes, 9 of
    // colour and 3 of padding.
    const std::uint64_t rowSize = (std::uint64_t(image.width) * 24 + 31) / 32 * 4;
    const std::uint64_t fileSize = kHeadersSize + rowSize * std::uint64_t(image.height);
    // The header stores the file size in 32 bits, so a larger file could not be described.
    if (fileSize > std::numeric_limits<std::uint32_t>::max()) {
        return BadImage("image too large for a BMP file");
    }

    // Zero-filling matters: header fields not set below and the padding at the end of each row
    // keep these zeros.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(fileSize), 0);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, static_cast<std::uint32_t>(fileSize));
    Put32(out, 10, kHeadersSize); // pixel data offset: no colour table at 24 bits
    Put32(out, 14, kInfoHeaderSize);
    Put32(out, 18, static_cast<std::uint32_t>(image.width));
    Put32(out, 22, static_cast<std::uint32_t>(image.height)); // positive: bottom-up rows
    Put16(out, 26, 1);                                        // planes
    Put16(out, 28, 24);                                       // bits per pixel
    // Compression 0, image size 0 (allowed when uncompressed), colours used and important 0.
    if (dpi > 0) {
        // The header wants pixels per metre and an inch is 0.0254 m, so 96 dpi becomes 3780.
        const auto perMetre = static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
        Put32(out, 38, perMetre);
        Put32(out, 42, perMetre);
    }

    for (int y = 0; y < image.height; ++y) {
        const std::size_t src = std::size_t(y) * std::size_t(image.stride);
        // Row 0 of the source is the top one and goes last in the file; with height 2 it starts
        // one rowSize after the headers.
        std::size_t dst = kHeadersSize + std::size_t(image.height - 1 - y) * rowSize;
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.pixels[src + std::size_t(x)];
            out[dst++] = static_cast<std::uint8_t>(p);       // blue
            out[dst++] = static_cast<std::uint8_t>(p >> 8);  // green
            out[dst++] = static_cast<std::uint8_t>(p >> 16); // red
        }
    }
    return out;
}

data::Status WriteBmp(const std::filesystem::path& path, const PixelImage& image, int dpi,
                      data::LinkPolicy links) {
    auto bytes = EncodeBmp(image, dpi);
    if (!bytes) {
        return bytes.error();
    }
    // EncodeBmp's errors pass through without the path; a failed replacement gets it put in front
    // here.
    auto written = data::ReplaceFileContents(path.string(), *bytes, {}, links);
    if (!written) {
        return data::Error{written.error().code, path.string() + ": " + written.error().detail};
    }
    return data::Ok();
}

} // namespace tarvell::gfx

#pragma once

#include "data/Result.h"
#include "data/SafeFile.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace tarvell::gfx {

// The pixels of an image: 0xAARRGGBB values (the layout of a Format_RGB32 QImage), top row
// first, rows `stride` pixels apart; alpha is ignored.
struct PixelImage {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::span<const std::uint32_t> pixels;
};

// The bytes of a bottom-up, uncompressed 24-bit BMP of the image: file header, 40-byte info
// header, rows padded to 4 bytes. `dpi` > 0 records the resolution; 0 leaves it unset, as the
// program's pictures always have.
data::Result<std::vector<std::uint8_t>> EncodeBmp(const PixelImage& image, int dpi = 0);

// Creates or replaces `path` with the BMP of the image, atomically: a failed write leaves the
// previous file as it was. A symbolic link at `path` is written through or refused as `links`
// says: pictures under names the program makes refuse one. The error's detail names the path
// and the reason.
data::Status WriteBmp(const std::filesystem::path& path, const PixelImage& image, int dpi = 0,
                      data::LinkPolicy links = data::LinkPolicy::Follow);

} // namespace tarvell::gfx

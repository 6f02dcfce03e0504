#include "PagePng.h"

#include "Deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <new>
#include <span>
#include <string>

namespace tarvell::reportlib {
namespace {

using data::Error;
using data::ErrorCode;

// The pages are mostly white and change little from row to row, so with PNG's Up filter almost
// every byte is zero, and where a line or an area crosses a row the same three bytes repeat
// pixel after pixel. zlib would scan all 18 MB of a page byte by byte (about 55 ms, longer than
// drawing the page); here the rows are read as pixels instead: a run of pixels that differ from
// the row above by the same amount is one match one pixel back, and the check sum of the run
// is worked out in one step. Huffman codes made for every kBlockTokens tokens keep the file
// within a few per cent of zlib's run-length strategy at level 1, in a quarter of the time
// (bench/reportlib).

// Largest side PNG readers take without raising their limit (libpng's PNG_USER_WIDTH_MAX).
constexpr std::int32_t kMaxSide = 1000000;

// Tokens per deflate block: smaller blocks follow the page's parts more closely (text, curves,
// white) at the cost of a code table each; 4096 is within 2 % of the smallest file.
constexpr std::size_t kBlockTokens = 4096;
// A match is one pixel back, so runs are cut into matches of whole pixels.
static_assert(kMatchDistance == 3);
constexpr std::uint32_t kMaxMatchPixels = kMaxMatchLength / 3;
constexpr std::uint8_t kUpFilter = 2;
constexpr std::uint32_t kAdlerModulus = 65521;
// zlib stream header: deflate with a 32 KiB window, no dictionary, check bits.
constexpr std::uint8_t kZlibHeader[] = {0x78, 0x01};
// IDAT chunks of at most this many bytes.
constexpr std::size_t kIdatBytes = std::size_t{1} << 20;

// The zlib stream of the filtered rows, token by token, with its Adler-32 sum.
class RowStream {
public:
    // Appends to `out`, which holds the zlib header.
    explicit RowStream(std::vector<std::uint8_t>& out) : bits_(out) {
        tokens_.reserve(kBlockTokens);
    }

    void Literal(std::uint8_t byte) {
        a_ = (a_ + byte) % kAdlerModulus;
        b_ = (b_ + a_) % kAdlerModulus;
        Add(byte);
    }

    // The three bytes just written (R, G, B of `diff`) `times` times more. The sum of k
    // repeats of c1 c2 c3 in one step: a grows by k·s, b by 3k·a + 3s·k(k-1)/2 + k·w, with s
    // the bytes' sum and w = 3·c1 + 2·c2 + c3.
    void Repeat(std::uint32_t diff, std::uint32_t times) {
        const std::uint64_t c1 = (diff >> 16) & 0xFF;
        const std::uint64_t c2 = (diff >> 8) & 0xFF;
        const std::uint64_t c3 = diff & 0xFF;
        const std::uint64_t sum = c1 + c2 + c3;
        const std::uint64_t k = times;
        b_ = static_cast<std::uint32_t>((b_ + 3 * k % kAdlerModulus * a_ +
                                         3 * sum * (k * (k - 1) / 2 % kAdlerModulus) +
                                         k * (3 * c1 + 2 * c2 + c3)) %
                                        kAdlerModulus);
        a_ = static_cast<std::uint32_t>((a_ + k * sum) % kAdlerModulus);
        while (times > 0) {
            const std::uint32_t pixels = std::min(times, kMaxMatchPixels);
            Add(kMatch | (3 * pixels));
            times -= pixels;
        }
    }

    // The last block, then the sum.
    void Finish(std::vector<std::uint8_t>& out) {
        WriteBlock(bits_, tokens_, true);
        tokens_.clear();
        bits_.Align();
        const std::uint32_t adler = (b_ << 16) | a_;
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(adler >> shift));
    }

private:
    void Add(std::uint32_t token) {
        if (tokens_.size() == kBlockTokens) {
            WriteBlock(bits_, tokens_, false);
            tokens_.clear();
        }
        tokens_.push_back(token);
    }

    BitWriter bits_;
    std::vector<std::uint32_t> tokens_;
    std::uint32_t a_ = 1;
    std::uint32_t b_ = 0;
};

// What the Up filter makes of a pixel: (pixel - above) per channel, mod 256, as 0x00RRGGBB.
std::uint32_t UpDiff(std::uint32_t pixel, std::uint32_t above) {
    const std::uint32_t r = ((pixel >> 16) - (above >> 16)) & 0xFF;
    const std::uint32_t g = ((pixel >> 8) - (above >> 8)) & 0xFF;
    const std::uint32_t b = (pixel - above) & 0xFF;
    return (r << 16) | (g << 8) | b;
}

// The page's rows, Up-filtered, into `stream`; alpha is ignored.
void FilterRows(RowStream& stream, const FerroxPage& page) {
    const auto width = static_cast<std::size_t>(page.width);
    const std::vector<std::uint32_t> blank(width, 0); // above the first row
    for (std::int32_t y = 0; y < page.height; ++y) {
        const std::uint32_t* row =
            page.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(page.stride);
        const std::uint32_t* above = y == 0 ? blank.data() : row - page.stride;
        stream.Literal(kUpFilter);
        for (std::size_t x = 0; x < width;) {
            const std::uint32_t diff = UpDiff(row[x], above[x]);
            std::size_t end = x + 1;
            if (diff == 0) {
                // Four pixels at a time while the pixels equal those above, alpha and all.
                while (end + 4 <= width && std::memcmp(row + end, above + end, 16) == 0)
                    end += 4;
                while (end < width && ((row[end] ^ above[end]) & 0xFFFFFF) == 0)
                    ++end;
            } else {
                while (end < width && UpDiff(row[end], above[end]) == diff)
                    ++end;
            }
            stream.Literal(static_cast<std::uint8_t>(diff >> 16));
            stream.Literal(static_cast<std::uint8_t>(diff >> 8));
            stream.Literal(static_cast<std::uint8_t>(diff));
            if (end - x > 1)
                stream.Repeat(diff, static_cast<std::uint32_t>(end - x - 1));
            x = end;
        }
    }
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Appends a chunk: length, type, data, CRC of type and data.
void PutChunk(std::vector<std::uint8_t>& png, const char (&type)[5],
              std::span<const std::uint8_t> data) {
    PutBigEndian(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBigEndian(png, static_cast<std::uint32_t>(
                          ::crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

} // namespace

data::Status CheckPage(const FerroxPage& page) {
    if (page.pixels == nullptr)
        return Error{ErrorCode::CannotCreate, "没有像素"};
    if (page.width <= 0 || page.height <= 0 || page.width > kMaxSide || page.height > kMaxSide)
        return Error{ErrorCode::CannotCreate,
                     "尺寸无效 " + std::to_string(page.width) + "×" + std::to_string(page.height)};
    if (page.stride < page.width)
        return Error{ErrorCode::CannotCreate, "行宽小于图片宽度"};
    return data::Ok();
}

data::Result<PagePicture> EncodePagePng(const FerroxPage& page) {
    if (auto usable = CheckPage(page); !usable)
        return usable.error();
    try {
        std::vector<std::uint8_t> zlib(std::begin(kZlibHeader), std::end(kZlibHeader));
        RowStream stream(zlib);
        FilterRows(stream, page);
        stream.Finish(zlib);

        PagePicture picture{page.width, page.height, {}};
        std::vector<std::uint8_t>& png = picture.png;
        png.reserve(zlib.size() + zlib.size() / kIdatBytes * 12 + 64);
        png.insert(png.end(), {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
        std::vector<std::uint8_t> header;
        PutBigEndian(header, static_cast<std::uint32_t>(page.width));
        PutBigEndian(header, static_cast<std::uint32_t>(page.height));
        // 8 bits a channel, RGB, deflate, adaptive filters, not interlaced.
        header.insert(header.end(), {8, 2, 0, 0, 0});
        PutChunk(png, "IHDR", header);
        for (std::size_t at = 0; at < zlib.size(); at += kIdatBytes)
            PutChunk(png, "IDAT",
                     std::span(zlib).subspan(at, std::min(kIdatBytes, zlib.size() - at)));
        PutChunk(png, "IEND", {});
        return picture;
    } catch (const std::bad_alloc&) {
        return Error{ErrorCode::CannotCreate, "内存不足"};
    }
}

} // namespace tarvell::reportlib

#include "PagePng.h"

#include "Deflate.h"

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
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
    explicit RowStream(std::vector<std::uint8_t>& out) : bits_(out) {}

    // The sum is taken modulo once a row (EndRow) rather than once a byte: a row adds at most
    // 3 * 1000000 + 1 bytes, far within 64 bits.
    void Literal(std::uint8_t byte) {
        a_ += byte;
        b_ += a_;
        Add(byte);
    }

    void EndRow() {
        a_ %= kAdlerModulus;
        b_ %= kAdlerModulus;
    }

    // The three bytes just written (R, G, B of `diff`) `times` times more. The sum of k
    // repeats of c1 c2 c3 in one step: a grows by k·s, b by 3k·a + 3s·k(k-1)/2 + k·w, with s
    // the bytes' sum and w = 3·c1 + 2·c2 + c3.
    void Repeat(std::uint32_t diff, std::uint32_t times) {
        EndRow();
        const std::uint64_t c1 = (diff >> 16) & 0xFF;
        const std::uint64_t c2 = (diff >> 8) & 0xFF;
        const std::uint64_t c3 = diff & 0xFF;
        const std::uint64_t sum = c1 + c2 + c3;
        const std::uint64_t k = times;
        b_ = (b_ + 3 * k % kAdlerModulus * a_ + 3 * sum * (k * (k - 1) / 2 % kAdlerModulus) +
              k * (3 * c1 + 2 * c2 + c3)) %
             kAdlerModulus;
        a_ = (a_ + k * sum) % kAdlerModulus;
        while (times > 0) {
            const std::uint32_t pixels = std::min(times, kMaxMatchPixels);
            Add(kMatch | (3 * pixels));
            times -= pixels;
        }
    }

    // The last block, then the sum.
    void Finish(std::vector<std::uint8_t>& out) {
        EndRow();
        WriteBlock(bits_, std::span(tokens_).first(count_), true);
        count_ = 0;
        bits_.Align();
        const auto adler = static_cast<std::uint32_t>((b_ << 16) | a_);
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(adler >> shift));
    }

private:
    // A full block is written when the next token comes, so the last one is always left for
    // Finish to mark.
    void Add(std::uint32_t token) {
        if (count_ == kBlockTokens) {
            WriteBlock(bits_, tokens_, false);
            count_ = 0;
        }
        tokens_[count_++] = token;
    }

    BitWriter bits_;
    std::array<std::uint32_t, kBlockTokens> tokens_;
    std::size_t count_ = 0;
    std::uint64_t a_ = 1;
    std::uint64_t b_ = 0;
};

// What the Up filter makes of a pixel: (pixel - above) per channel, mod 256, as 0x00RRGGBB.
std::uint32_t UpDiff(std::uint32_t pixel, std::uint32_t above) {
    const std::uint32_t r = ((pixel >> 16) - (above >> 16)) & 0xFF;
    const std::uint32_t g = ((pixel >> 8) - (above >> 8)) & 0xFF;
    const std::uint32_t b = (pixel - above) & 0xFF;
    return (r << 16) | (g << 8) | b;
}

// The end of the run from `x` on of pixels whose colour (alpha aside) equals the pixel above:
// most of a page, so sixteen pixels are compared at a time.
std::size_t SameAsAbove(const std::uint32_t* row, const std::uint32_t* above, std::size_t x,
                        std::size_t width) {
#if defined(__SSE2__)
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    const auto differs = [&](std::size_t at) {
        const auto* r = reinterpret_cast<const __m128i*>(row + at);
        const auto* a = reinterpret_cast<const __m128i*>(above + at);
        return _mm_xor_si128(_mm_loadu_si128(r), _mm_loadu_si128(a));
    };
    const auto none = [&](__m128i bits) {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(bits, rgb), _mm_setzero_si128())) ==
               0xFFFF;
    };
    while (x + 16 <= width && none(_mm_or_si128(_mm_or_si128(differs(x), differs(x + 4)),
                                                _mm_or_si128(differs(x + 8), differs(x + 12)))))
        x += 16;
    while (x + 4 <= width && none(differs(x)))
        x += 4;
#endif
    while (x < width && ((row[x] ^ above[x]) & 0xFFFFFF) == 0)
        ++x;
    return x;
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
                end = SameAsAbove(row, above, end, width);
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
        stream.EndRow();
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

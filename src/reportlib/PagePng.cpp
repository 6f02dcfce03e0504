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
// pixel after pixel. zlib would scan all 18 MB of a page byte by byte (45 ms at level 1, 107 ms
// at level 4, the lowest that makes a smaller file than this, 123 ms at level 6: longer than
// drawing the page). Here the page is read once, sixteen pixels at a time, for the runs of
// pixels that differ from the row above (under 5 % of a report page), and compressed from those
// alone: a run of pixels that differ from the row above by the same amount is one match one
// pixel back, and the check sum of the run is worked out in one step. What is left (text,
// curves, frames) is matched against earlier pixels through a hash of two pixels: the report's
// blocks stand side by side and repeat each other's header texts and frames one block width
// back. Huffman codes are made for every kBlockTokens tokens (bench/reportlib has the sizes
// against zlib).

// Largest side PNG readers take without raising their limit (libpng's PNG_USER_WIDTH_MAX).
constexpr std::int32_t kMaxSide = 1000000;

// Tokens per deflate block: smaller blocks follow the page's parts more closely (text, curves,
// white) at the cost of a code table each; 2048 makes the smallest report pages.
constexpr std::size_t kBlockTokens = 2048;
// Matches are of whole pixels.
constexpr std::uint32_t kMaxMatchPixels = kMaxMatchLength / 3;
constexpr std::uint8_t kUpFilter = 2;
constexpr std::uint32_t kAdlerModulus = 65521;
// zlib stream header: deflate with a 32 KiB window, no dictionary, check bits.
constexpr std::uint8_t kZlibHeader[] = {0x78, 0x01};
// IDAT chunks of at most this many bytes.
constexpr std::size_t kIdatBytes = std::size_t{1} << 20;
// Entries of the pixel-pair hash: a power of two.
constexpr int kHashBits = 15;
constexpr std::uint64_t kNoPosition = ~std::uint64_t{0};
// The latest positions of a pixel pair that are tried, newest first.
constexpr std::size_t kWays = 1;
// Fewer rows than this are not worth a stripe of their own.
constexpr std::int32_t kMinStripeRows = 48;

// The zlib stream of the filtered rows, token by token, with its Adler-32 sum.
class RowStream {
public:
    RowStream(std::vector<std::uint8_t>& out, std::span<std::uint32_t, kBlockTokens> tokens)
        : bits_(out), tokens_(tokens) {}

    // The sum is taken modulo once a row (EndRow) rather than once a byte: a row adds at most
    // 3 * 1000000 + 1 bytes, far within 64 bits.
    void Literal(std::uint8_t byte) {
        Sum(byte);
        Add(byte);
    }

    void Pixel(std::uint32_t diff) {
        Literal(static_cast<std::uint8_t>(diff >> 16));
        Literal(static_cast<std::uint8_t>(diff >> 8));
        Literal(static_cast<std::uint8_t>(diff));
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
        Copy(times, 3);
    }

    // `pixels` pixels copied from `distance` bytes back; the sum is added by SumPixel.
    void Copy(std::uint32_t pixels, std::uint32_t distance) {
        while (pixels > 0) {
            const std::uint32_t piece = std::min(pixels, kMaxMatchPixels);
            Add(MatchToken(3 * piece, distance));
            pixels -= piece;
        }
    }

    void SumPixel(std::uint32_t diff) {
        if (diff == 0) { // as above: a stays, b grows by a three times
            b_ += 3 * a_;
            return;
        }
        Sum(static_cast<std::uint8_t>(diff >> 16));
        Sum(static_cast<std::uint8_t>(diff >> 8));
        Sum(static_cast<std::uint8_t>(diff));
    }

    // The last block, not marked as the stream's last, and a sync point; returns the sum.
    std::uint32_t Finish() {
        EndRow();
        if (count_ > 0)
            WriteBlock(bits_, tokens_.first(count_), false);
        count_ = 0;
        WriteSyncPoint(bits_);
        return static_cast<std::uint32_t>((b_ << 16) | a_);
    }

private:
    void Sum(std::uint8_t byte) {
        a_ += byte;
        b_ += a_;
    }

    void Add(std::uint32_t token) {
        if (count_ == kBlockTokens) {
            WriteBlock(bits_, tokens_, false);
            count_ = 0;
        }
        tokens_[count_++] = token;
    }

    BitWriter bits_;
    std::span<std::uint32_t, kBlockTokens> tokens_;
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

std::uint32_t PairHash(std::uint32_t first, std::uint32_t second) {
    const std::uint64_t key = (std::uint64_t{first} << 24) | second;
    return static_cast<std::uint32_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits));
}

} // namespace

struct StripeEncoder::Work {
    std::array<std::uint32_t, kBlockTokens> tokens;
    std::vector<std::uint64_t> hash = std::vector<std::uint64_t>(kWays << kHashBits);
    // The differences of the latest rows, a row a slot, as far back as a match may reach.
    std::vector<std::uint32_t> ring;
    std::vector<std::span<const ChangedRun>> ringRuns; // what each slot holds
};

StripeEncoder::StripeEncoder() : work_(std::make_unique<Work>()) {}
StripeEncoder::~StripeEncoder() = default;

namespace {

// The changed runs of row `y` of the stripe.
std::span<const ChangedRun> RunsOf(const PageStripe& stripe, std::int32_t y) {
    const auto row = static_cast<std::size_t>(y - stripe.firstRow);
    return std::span(stripe.runs)
        .subspan(stripe.rowRuns[row], stripe.rowRuns[row + 1] - stripe.rowRuns[row]);
}

std::span<const std::uint32_t> DiffsOf(const PageStripe& stripe, std::int32_t y) {
    const auto runs = RunsOf(stripe, y);
    std::size_t first = 0;
    // The differences of the stripe's runs lie in order: those of row y after all before it.
    for (std::int32_t r = stripe.firstRow; r < y; ++r)
        for (const ChangedRun& run : RunsOf(stripe, r))
            first += run.count;
    std::size_t count = 0;
    for (const ChangedRun& run : runs)
        count += run.count;
    return std::span(stripe.diffs).subspan(first, count);
}

// The rows of one stripe into `stream`, from their changes. A pixel's place in the stream is its
// byte offset from the first row's filter byte: row · (1 + 3 · width) + 1 + 3 · x. The rows a
// match may reach back to are kept whole (zero where the pixel is as above) in a ring.
class StripeRows {
public:
    StripeRows(std::int32_t width, std::span<std::uint64_t> hash, std::vector<std::uint32_t>& ring,
               std::vector<std::span<const ChangedRun>>& ringRuns)
        : width_(static_cast<std::size_t>(width)), rowBytes_(1 + 3 * width_),
          slots_(kMaxDistance / rowBytes_ + 2), hash_(hash), ring_(ring), ringRuns_(ringRuns) {
        ring_.assign(slots_ * width_, 0);
        ringRuns_.assign(slots_, {});
    }

    // Lets the stripe's first row find matches in the row above it.
    void Remember(std::int32_t y, std::span<const ChangedRun> runs,
                  std::span<const std::uint32_t> diffs) {
        const std::uint32_t* row = Load(y, runs, diffs);
        for (std::size_t x = 0; x + 1 < width_; ++x)
            if ((row[x] | row[x + 1]) != 0)
                Insert(row, y, x);
    }

    void EncodeRow(RowStream& stream, std::int32_t y, std::span<const ChangedRun> runs,
                   std::span<const std::uint32_t> diffs) {
        const std::uint32_t* row = Load(y, runs, diffs);
        auto next = runs.begin();
        stream.Literal(kUpFilter);
        for (std::size_t x = 0; x < width_;) {
            const std::uint32_t diff = row[x];
            if (x > 0 && diff == row[x - 1]) {
                std::size_t end = x + 1;
                if (diff == 0) {
                    // As above up to the next changed run.
                    while (next != runs.end() && next->x + next->count <= x)
                        ++next;
                    end = next != runs.end() ? next->x : width_;
                } else {
                    while (end < width_ && row[end] == diff)
                        ++end;
                }
                stream.Repeat(diff, static_cast<std::uint32_t>(end - x));
                x = end;
                continue;
            }
            if (x + 1 < width_) {
                const std::uint64_t here = Position(y, x);
                const auto ways = Ways(row, x);
                std::size_t pixels = 0;
                std::uint64_t from = 0;
                for (const std::uint64_t earlier : ways) {
                    if (earlier == kNoPosition || here - earlier > kMaxDistance)
                        break;
                    const std::size_t n = MatchAt(row, x, earlier);
                    if (n > pixels) {
                        pixels = n;
                        from = earlier;
                    }
                }
                Insert(row, y, x);
                if (pixels >= 2) {
                    for (std::size_t i = 0; i < pixels; ++i)
                        stream.SumPixel(row[x + i]);
                    stream.Copy(static_cast<std::uint32_t>(pixels),
                                static_cast<std::uint32_t>(here - from));
                    // The pairs inside the match may start the next ones.
                    for (std::size_t i = 1; i < pixels && x + i + 1 < width_; ++i)
                        Insert(row, y, x + i);
                    x += pixels;
                    continue;
                }
            }
            stream.Pixel(diff);
            ++x;
        }
        stream.EndRow();
    }

private:
    // Puts row y's differences into its slot, clearing what the row before in the slot left.
    const std::uint32_t* Load(std::int32_t y, std::span<const ChangedRun> runs,
                              std::span<const std::uint32_t> diffs) {
        const std::size_t slot = static_cast<std::size_t>(y) % slots_;
        std::uint32_t* row = ring_.data() + slot * width_;
        for (const ChangedRun& run : ringRuns_[slot])
            std::fill_n(row + run.x, run.count, 0u);
        const std::uint32_t* diff = diffs.data();
        for (const ChangedRun& run : runs) {
            std::copy_n(diff, run.count, row + run.x);
            diff += run.count;
        }
        ringRuns_[slot] = runs;
        return row;
    }

    std::span<std::uint64_t> Ways(const std::uint32_t* row, std::size_t x) const {
        return hash_.subspan(kWays * PairHash(row[x], row[x + 1]), kWays);
    }

    void Insert(const std::uint32_t* row, std::int32_t y, std::size_t x) {
        const auto ways = Ways(row, x);
        std::copy_backward(ways.begin(), ways.end() - 1, ways.end());
        ways.front() = Position(y, x);
    }

    std::uint64_t Position(std::int32_t y, std::size_t x) const {
        return static_cast<std::uint64_t>(y) * rowBytes_ + 1 + 3 * x;
    }

    // How many pixels from `x` on equal those from the earlier position on, within both rows.
    std::size_t MatchAt(const std::uint32_t* row, std::size_t x, std::uint64_t earlier) const {
        const auto y = static_cast<std::size_t>(earlier / rowBytes_);
        const std::size_t from = (earlier % rowBytes_ - 1) / 3;
        const std::uint32_t* source = ring_.data() + (y % slots_) * width_;
        const std::size_t most = width_ - std::max(x, from);
        std::size_t n = 0;
        while (n < most && source[from + n] == row[x + n])
            ++n;
        return n;
    }

    std::size_t width_;
    std::uint64_t rowBytes_;
    std::size_t slots_;
    std::span<std::uint64_t> hash_;
    std::vector<std::uint32_t>& ring_;
    std::vector<std::span<const ChangedRun>>& ringRuns_;
};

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

bool TakeChanges(const FerroxPage& page, PageStripe& stripe) {
    try {
        const auto width = static_cast<std::size_t>(page.width);
        const auto stride = static_cast<std::size_t>(page.stride);
        stripe.rowRuns.clear();
        stripe.runs.clear();
        stripe.diffs.clear();
        // The first row is filtered against a row of zeros.
        std::vector<std::uint32_t> blank(stripe.firstRow == 0 ? width : 0, 0);
        for (std::int32_t y = stripe.firstRow; y < stripe.endRow; ++y) {
            stripe.rowRuns.push_back(static_cast<std::uint32_t>(stripe.runs.size()));
            const std::uint32_t* row = page.pixels + static_cast<std::size_t>(y) * stride;
            const std::uint32_t* above = y == 0 ? blank.data() : row - stride;
            for (std::size_t x = 0; (x = SameAsAbove(row, above, x, width)) < width;) {
                const std::size_t start = x;
                for (; x < width && ((row[x] ^ above[x]) & 0xFFFFFF) != 0; ++x)
                    stripe.diffs.push_back(UpDiff(row[x], above[x]));
                stripe.runs.push_back(
                    {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(x - start)});
            }
        }
        stripe.rowRuns.push_back(static_cast<std::uint32_t>(stripe.runs.size()));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void StripeEncoder::Encode(std::int32_t width, std::span<PageStripe> stripes, std::size_t index) {
    PageStripe& stripe = stripes[index];
    stripe.failed = false;
    stripe.deflate.clear();
    try {
        Work& work = *work_;
        std::fill(work.hash.begin(), work.hash.end(), kNoPosition);
        StripeRows rows(width, work.hash, work.ring, work.ringRuns);
        if (index > 0) {
            const PageStripe& before = stripes[index - 1];
            rows.Remember(before.endRow - 1, RunsOf(before, before.endRow - 1),
                          DiffsOf(before, before.endRow - 1));
        }
        RowStream stream(stripe.deflate, work.tokens);
        const std::uint32_t* diff = stripe.diffs.data();
        for (std::int32_t y = stripe.firstRow; y < stripe.endRow; ++y) {
            const auto runs = RunsOf(stripe, y);
            std::size_t count = 0;
            for (const ChangedRun& run : runs)
                count += run.count;
            rows.EncodeRow(stream, y, runs, std::span(diff, count));
            diff += count;
        }
        stripe.adler = stream.Finish();
    } catch (const std::bad_alloc&) {
        stripe.failed = true;
    }
}

void CutIntoStripes(std::int32_t height, int wanted, std::vector<PageStripe>& stripes) {
    const std::int32_t rows =
        std::max(kMinStripeRows, (height + std::max(wanted, 1) - 1) / std::max(wanted, 1));
    const auto count = static_cast<std::size_t>((height + rows - 1) / rows);
    stripes.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto first = static_cast<std::int32_t>(i) * rows;
        stripes[i].firstRow = first;
        stripes[i].endRow = std::min(height, first + rows);
        stripes[i].adler = 1;
        stripes[i].failed = false;
    }
}

bool AssemblePng(std::int32_t width, std::int32_t height, std::span<const PageStripe> stripes,
                 std::vector<std::uint8_t>& png) {
    try {
        std::size_t deflated = 0;
        for (const PageStripe& stripe : stripes)
            deflated += stripe.deflate.size();
        const std::uint64_t rowBytes = 1 + 3 * static_cast<std::uint64_t>(width);
        // The image data: the header, the stripes, an empty last block and the joined sum.
        std::vector<std::uint8_t> zlib(std::begin(kZlibHeader), std::end(kZlibHeader));
        zlib.reserve(zlib.size() + deflated + 16);
        uLong adler = 1;
        for (const PageStripe& stripe : stripes) {
            zlib.insert(zlib.end(), stripe.deflate.begin(), stripe.deflate.end());
            const auto length = static_cast<z_off_t>(
                rowBytes * static_cast<std::uint64_t>(stripe.endRow - stripe.firstRow));
            adler = ::adler32_combine(adler, stripe.adler, length);
        }
        {
            BitWriter bits(zlib);
            WriteLastEmptyBlock(bits);
        }
        PutBigEndian(zlib, static_cast<std::uint32_t>(adler));

        png.clear();
        png.reserve(zlib.size() + zlib.size() / kIdatBytes * 12 + 64);
        png.insert(png.end(), {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
        std::vector<std::uint8_t> header;
        PutBigEndian(header, static_cast<std::uint32_t>(width));
        PutBigEndian(header, static_cast<std::uint32_t>(height));
        // 8 bits a channel, RGB, deflate, adaptive filters, not interlaced.
        header.insert(header.end(), {8, 2, 0, 0, 0});
        PutChunk(png, "IHDR", header);
        for (std::size_t at = 0; at < zlib.size(); at += kIdatBytes)
            PutChunk(png, "IDAT",
                     std::span(zlib).subspan(at, std::min(kIdatBytes, zlib.size() - at)));
        PutChunk(png, "IEND", {});
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

data::Result<PagePicture> EncodePagePng(const FerroxPage& page) {
    if (auto usable = CheckPage(page); !usable)
        return usable.error();
    try {
        StripeEncoder encoder;
        std::vector<PageStripe> stripes;
        CutIntoStripes(page.height, 1, stripes);
        for (PageStripe& stripe : stripes)
            if (!TakeChanges(page, stripe))
                return Error{ErrorCode::CannotCreate, "内存不足"};
        for (std::size_t i = 0; i < stripes.size(); ++i) {
            encoder.Encode(page.width, stripes, i);
            if (stripes[i].failed)
                return Error{ErrorCode::CannotCreate, "内存不足"};
        }
        PagePicture picture{page.width, page.height, {}};
        if (!AssemblePng(page.width, page.height, stripes, picture.png))
            return Error{ErrorCode::CannotCreate, "内存不足"};
        return picture;
    } catch (const std::bad_alloc&) {
        return Error{ErrorCode::CannotCreate, "内存不足"};
    }
}

} // namespace tarvell::reportlib

#pragma once

#include "data/Result.h"
#include "reportlib/Ferrox.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tarvell::reportlib {

// One page picture as the document keeps it: the size in pixels and the PNG bytes.
struct PagePicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> png;
};

// Whether `page` describes a picture: pixels, a size PNG readers take and a stride of at least
// the width (CannotCreate with the reason when not).
data::Status CheckPage(const FerroxPage& page);

// One run of a row's pixels that differ from the pixel above (alpha aside).
struct ChangedRun {
    std::uint32_t x = 0;
    std::uint32_t count = 0;
};

// A run of rows of a page, in two steps. First what PNG's Up filter makes of the rows, taken
// from the caller's pixels: the runs of pixels that differ from the pixel above and their
// differences, a few per cent of a report page. Then, from that alone, the rows compressed:
// deflate blocks that end on a byte boundary, so the stripes of a page joined in order are its
// image data, and the Adler-32 sum of the bytes they stand for.
struct PageStripe {
    std::int32_t firstRow = 0;
    std::int32_t endRow = 0;
    std::vector<std::uint32_t> rowRuns; // per row and one more: the index of the row's first run
    std::vector<ChangedRun> runs;
    std::vector<std::uint32_t> diffs; // one per changed pixel, 0x00RRGGBB mod 256, in order
    std::vector<std::uint8_t> deflate;
    std::uint32_t adler = 1;
    bool failed = false; // out of memory
};

// Fills the stripe's runs and differences from the page's rows (and the row above the first),
// their memory reused; reads the pixels only during the call. The page is one CheckPage
// accepts. False when the memory gives out.
bool TakeChanges(const FerroxPage& page, PageStripe& stripe);

// Compresses stripes of 8-bit RGB rows, every row Up-filtered (alpha dropped), from their
// changes. One per thread: it keeps its working memory from stripe to stripe.
class StripeEncoder {
public:
    StripeEncoder();
    ~StripeEncoder();
    StripeEncoder(const StripeEncoder&) = delete;
    StripeEncoder& operator=(const StripeEncoder&) = delete;

    // Fills deflate and adler of stripes[index] of a page `width` pixels wide, from its changes
    // and those of the stripe before (for matches into the row above); those of every stripe
    // are taken. Reads no other stripe's output.
    void Encode(std::int32_t width, std::span<PageStripe> stripes, std::size_t index);

private:
    struct Work;
    std::unique_ptr<Work> work_;
};

// Cuts a page of `height` rows into about `wanted` stripes, none shorter than a few dozen rows
// (a small page is one stripe), into `stripes`: their memory is reused.
void CutIntoStripes(std::int32_t height, int wanted, std::vector<PageStripe>& stripes);

// The PNG of a page of width × height from its stripes in order, into `png` (its memory
// reused). False when the memory gives out.
bool AssemblePng(std::int32_t width, std::int32_t height, std::span<const PageStripe> stripes,
                 std::vector<std::uint8_t>& png);

// The whole page on the calling thread, as one stripe: CheckPage's reason, or CannotCreate
// when the memory gives out.
data::Result<PagePicture> EncodePagePng(const FerroxPage& page);

} // namespace tarvell::reportlib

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

// A run of rows of a page, compressed on its own: deflate blocks that end on a byte boundary,
// so the stripes of a page joined in order are its image data, and the Adler-32 sum of the
// bytes they stand for.
struct PageStripe {
    std::int32_t firstRow = 0;
    std::int32_t endRow = 0;
    std::vector<std::uint8_t> deflate;
    std::uint32_t adler = 1;
    bool failed = false; // out of memory
};

// Compresses stripes of 8-bit RGB rows, every row Up-filtered (alpha dropped). One per thread:
// it keeps its working memory from stripe to stripe.
class StripeEncoder {
public:
    StripeEncoder();
    ~StripeEncoder();
    StripeEncoder(const StripeEncoder&) = delete;
    StripeEncoder& operator=(const StripeEncoder&) = delete;

    // Fills stripe.deflate and stripe.adler from the page's rows firstRow to endRow; reads the
    // pixels only during the call. The page is one CheckPage accepts.
    void Encode(const FerroxPage& page, PageStripe& stripe);

private:
    struct Work;
    std::unique_ptr<Work> work_;
};

// The row ranges of the stripes a page of `height` rows is cut into: about `wanted` of them,
// none shorter than a few dozen rows, so a small page is one stripe.
std::vector<PageStripe> CutIntoStripes(std::int32_t height, int wanted);

// The PNG of the page from its stripes in order, into `png` (its memory reused). False when the
// memory gives out.
bool AssemblePng(const FerroxPage& page, std::span<const PageStripe> stripes,
                 std::vector<std::uint8_t>& png);

// The whole page on the calling thread, as one stripe: CheckPage's reason, or CannotCreate
// when the memory gives out.
data::Result<PagePicture> EncodePagePng(const FerroxPage& page);

} // namespace tarvell::reportlib

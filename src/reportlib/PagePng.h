#pragma once

#include "data/Result.h"
#include "reportlib/Ferrox.h"

#include <cstdint>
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

// Compresses a page to an 8-bit RGB PNG (alpha dropped, every row Up-filtered), reading the
// pixels only during the call. Fails (CannotCreate with the reason) where CheckPage does, or
// when the memory gives out.
data::Result<PagePicture> EncodePagePng(const FerroxPage& page);

} // namespace tarvell::reportlib

#pragma once

#include "gfx/BmpWriter.h"
#include "gfx/Surface.h"

namespace tarvell::gfx {

// A white page to draw one picture page on, made by the caller (the drawing backend owns the
// pixels), so that each page is drawn, handed on and freed before the next.
class PageCanvas {
public:
    virtual ~PageCanvas() = default;
    // A fresh page of `size`, filled white; begun again without End, the page before may be
    // drawn over.
    virtual Surface& Begin(Size size) = 0;
    // The pixels drawn since Begin; valid until End.
    virtual PixelImage Pixels() = 0;
    // Frees the page.
    virtual void End() = 0;
};

} // namespace tarvell::gfx

#include "gfxqt/ImageCanvas.h"

namespace tarvell::gfx {

gfx::Surface& ImageCanvas::Begin(gfx::Size size) {
    surface_.reset();
    // Begun again without End: the page's memory is drawn over, not taken anew (a fresh page
    // costs the system a fault on every 4 KiB of it).
    if (image_.isNull() || image_.width() != size.width || image_.height() != size.height)
        image_ = QImage(size.width, size.height, QImage::Format_RGB32);
    image_.fill(Qt::white);
    surface_.emplace(image_, screenHeight_);
    return *surface_;
}

gfx::PixelImage ImageCanvas::Pixels() {
    surface_.reset(); // ends the painter, so every stroke is in the pixels
    const auto* bits = reinterpret_cast<const std::uint32_t*>(image_.constBits());
    const int stride = static_cast<int>(image_.bytesPerLine() / 4);
    return {image_.width(),
            image_.height(),
            stride,
            {bits, static_cast<std::size_t>(stride) * static_cast<std::size_t>(image_.height())}};
}

void ImageCanvas::End() {
    surface_.reset();
    image_ = QImage();
}

} // namespace tarvell::gfx

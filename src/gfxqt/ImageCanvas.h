#pragma once

#include "gfx/PageCanvas.h"
#include "gfxqt/QtSurface.h"

#include <QImage>

#include <optional>

namespace tarvell::gfx {

// Picture pages in memory: a white 32-bit image painted through the Qt backend. Usable off the
// GUI thread when the screen height is given.
class ImageCanvas : public PageCanvas {
public:
    explicit ImageCanvas(std::optional<int> screenHeight = std::nullopt)
        : screenHeight_(screenHeight) {}

    gfx::Surface& Begin(gfx::Size size) override;
    gfx::PixelImage Pixels() override;
    void End() override;

    const QImage& Image() const { return image_; }

private:
    std::optional<int> screenHeight_;
    QImage image_;
    std::optional<gfx::QtSurface> surface_;
};

} // namespace tarvell::gfx

#pragma once

#include "gfx/Surface.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <optional>
#include <utility>
#include <vector>

class QImage;
class QPaintDevice;

namespace tarvell::gfx {

// Height of the primary screen in pixels; 1080 without a GUI application or a screen. Call it
// on the GUI thread.
int PrimaryScreenHeight();

// A Surface that paints with QPainter on any paint device: window layers, printer and preview
// pages, pictures.
//
// On a 32-bit QImage (with no transform or clip on the painter) lines are rasterised here
// rather than by Qt, so that a width-1 line covers a fixed set of pixels, never its end point,
// and the same line drawn twice in not-XOR mode restores the pixels exactly. Elsewhere Qt draws
// the lines and not-XOR falls back to plain drawing where the device has no raster operations.
// The gaps of dotted lines are left untouched.
class QtSurface : public Surface {
public:
    // Paints with a painter of its own, active for the surface's lifetime. The screen height is
    // read from the primary screen unless given; off the GUI thread, give it.
    explicit QtSurface(QPaintDevice& device, std::optional<int> screenHeight = std::nullopt);
    // Paints with the caller's active painter, e.g. one that spans the pages of a print job;
    // the painter's state is restored when the surface goes.
    explicit QtSurface(QPainter& painter, std::optional<int> screenHeight = std::nullopt);
    ~QtSurface() override;

    QtSurface(const QtSurface&) = delete;
    QtSurface& operator=(const QtSurface&) = delete;

    Size GetSize() const override;
    int DpiY() const override { return dpiY_; }
    int ScreenHeight() const override { return screenHeight_; }

    void SetPen(const Pen& pen) override { pen_ = pen; }
    Pen GetPen() const override { return pen_; }
    void MoveTo(int x, int y) override { position_ = {x, y}; }
    void LineTo(int x, int y) override;
    void FillSolidRect(const Rect& rect, Color color) override;
    void Rectangle(const Rect& rect, Brush brush) override;

    void SetFont(const Font& font) override;
    Font GetFont() const override { return font_; }
    void SetTextColor(Color color) override { textColor_ = color; }
    void SetBkTransparent(bool transparent) override { transparent_ = transparent; }
    void SetBkColor(Color color) override { bkColor_ = color; }
    void TextOut(int x, int y, std::string_view text) override;
    void DrawText(std::string_view text, const Rect& rect) override;
    Size GetTextExtent(std::string_view text) override;

    void SetRasterMode(RasterMode mode) override { mode_ = mode; }

    // The Qt font a Font stands for on a device of `dpiY`: "宋体" and "黑体" map to the
    // installed CJK faces, pointTenths 0 to the default font.
    static QFont ToQFont(const Font& font, int dpiY);

private:
    void Init(std::optional<int> screenHeight);
    QImage* DirectImage() const;
    Rect SortedWithinReach(const Rect& rect) const;
    void DrawLine(QPoint from, QPoint to);
    void RasterLine(QImage& image, QPoint from, QPoint to);
    void PainterLine(QPoint from, QPoint to);
    void UsePenMode();
    void DrawTextLine(int x, int y, const QString& text);

    std::optional<QPainter> ownPainter_;
    QPainter* painter_ = nullptr;
    QPaintDevice* device_ = nullptr;
    int dpiY_ = 96;
    int screenHeight_ = 1080;
    bool rasterOps_ = false; // the device supports raster operations

    Pen pen_;
    Font font_;
    QFont qfont_;
    std::optional<QFontMetrics> metrics_;
    Color textColor_ = kBlack;
    Color bkColor_ = kWhite;
    bool transparent_ = false;
    RasterMode mode_ = RasterMode::Copy;
    QPoint position_;
    std::vector<std::pair<int, int>> spans_; // per-row scratch for wide lines
};

} // namespace tarvell::gfx

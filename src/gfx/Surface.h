#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvell::gfx {

struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Color&) const = default;
};

constexpr Color kBlack{0, 0, 0};
constexpr Color kWhite{255, 255, 255};

enum class PenStyle { Solid, Dot };

struct Pen {
    PenStyle style = PenStyle::Solid;
    int width = 1;
    Color color = kBlack;
    bool operator==(const Pen&) const = default;
};

// A font by size in tenths of a point and face name ("宋体", "黑体"); pointTenths 0 selects
// the surface's default font.
struct Font {
    int pointTenths = 0;
    std::string face;
    bool operator==(const Font&) const = default;
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// Left/top inclusive, right/bottom exclusive, as GDI rectangles.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const Rect&) const = default;
};

// How lines are combined with what is already there.
enum class RasterMode { Copy, NotXor };

enum class Brush { Hollow, White };

// The drawing operations the plots and reports use, with GDI's meaning: LineTo draws from the
// current position up to but not including the end point, then moves there; texts are UTF-8.
class Surface {
public:
    virtual ~Surface() = default;

    virtual Size GetSize() const = 0;
    virtual int DpiY() const = 0;
    virtual int ScreenHeight() const = 0; // primary screen height in pixels

    virtual void SetPen(const Pen& pen) = 0;
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    virtual void FillSolidRect(const Rect& rect, Color color) = 0;
    virtual void Rectangle(const Rect& rect, Brush brush) = 0; // outline with the current pen

    virtual void SetFont(const Font& font) = 0;
    virtual void SetTextColor(Color color) = 0;
    virtual void SetBkTransparent(bool transparent) = 0;
    virtual void TextOut(int x, int y, std::string_view text) = 0; // top-left at (x, y)
    virtual void DrawText(std::string_view text, const Rect& rect) = 0; // "\r\n" lines, left/top
    virtual Size GetTextExtent(std::string_view text) = 0;

    virtual void SetRasterMode(RasterMode mode) = 0;
};

} // namespace tarvell::gfx

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvell::gfx {

struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Color&) const = default;
};

constexpr Color kBlack{0, 0, 0};
constexpr Color kWhite{255, 255, 255};

// Dot: 3 pixels on, 3 off; Dash: 8 on, 4 off; both counted from each line's start, width 1.
enum class PenStyle { Solid, Dot, Dash };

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

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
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
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// Character height in pixels of a font of `pointTenths` tenths of a point on a surface of
// `dpiY` dots per inch, rounded to the nearest pixel as the platform's point-size conversion
// does; never below 1.
constexpr int FontPixelHeight(int pointTenths, int dpiY) {
    const long long scaled = static_cast<long long>(pointTenths) * dpiY;
    const long long height = (scaled + 360) / 720;
    return height < 1 ? 1 : static_cast<int>(height);
}

// The default font is 12 pixels high at 96 dpi and scales with the surface's resolution.
constexpr int DefaultFontPixelHeight(int dpiY) {
    const int height = 12 * dpiY / 96;
    return height < 1 ? 1 : height;
}

// The lines of a multi-line text: split at "\r\n" or a lone "\n"; a trailing break ends the
// last line without starting an empty one.
inline std::vector<std::string_view> SplitTextLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        const std::size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
        if (end > start && text[end - 1] == '\r') {
            --end;
        }
        lines.push_back(text.substr(start, end - start));
        start = next;
    }
    return lines;
}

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

    // A new surface starts with a solid black pen of width 1, the default font, black text on an
    // opaque white background, copy mode and the current position at (0, 0).
    virtual void SetPen(const Pen& pen) = 0;
    virtual Pen GetPen() const = 0;
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    virtual void FillSolidRect(const Rect& rect, Color color) = 0;
    virtual void Rectangle(const Rect& rect, Brush brush) = 0; // outline with the current pen

    virtual void SetFont(const Font& font) = 0;
    virtual Font GetFont() const = 0;
    virtual void SetTextColor(Color color) = 0;
    virtual void SetBkTransparent(bool transparent) = 0;
    virtual void SetBkColor(Color color) = 0;                           // behind opaque text
    virtual void TextOut(int x, int y, std::string_view text) = 0;      // top-left at (x, y)
    virtual void DrawText(std::string_view text, const Rect& rect) = 0; // "\r\n" lines, left/top
    virtual Size GetTextExtent(std::string_view text) = 0; // one line in the current font

    virtual void SetRasterMode(RasterMode mode) = 0;
};

} // namespace tarvell::gfx

#pragma once

#include "gfx/Surface.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvell::gfx {

// One drawing call with the state it was made in.
struct DrawCall {
    enum class Kind {
        SetPen,
        MoveTo,
        LineTo,
        FillSolidRect,
        Rectangle,
        SetFont,
        SetTextColor,
        SetBkTransparent,
        SetBkColor,
        TextOut,
        DrawText,
        SetRasterMode,
    };

    Kind kind = Kind::MoveTo;
    Point from;  // current position before the call
    Point to;    // MoveTo, LineTo: the point given; TextOut: the text's top-left
    Rect rect;   // FillSolidRect, Rectangle, DrawText
    Color color; // FillSolidRect, SetTextColor, SetBkColor: the colour given
    Brush brush = Brush::Hollow;
    std::string text; // TextOut, DrawText
    bool transparent = false;
    Pen pen; // state after the call
    Font font;
    Color textColor = kBlack;
    Color bkColor = kWhite;
    RasterMode mode = RasterMode::Copy;
    bool operator==(const DrawCall&) const = default;
};

// A line segment from `from` to `to` (end excluded) drawn with `pen` in `mode`.
struct Segment {
    Point from;
    Point to;
    Pen pen;
    RasterMode mode = RasterMode::Copy;
    bool operator==(const Segment&) const = default;
};

// A text as placed: TextOut gives one, DrawText one per line at the lines' positions.
struct PlacedText {
    std::string text;
    Point topLeft;
    Font font;
    Color color = kBlack;
    bool transparent = false;
    std::optional<Rect> clip; // the DrawText rectangle
};

// A Surface that draws nothing and keeps every drawing call in order, so that tests can check
// exactly what a plot drew.
//
// Text extents follow a fixed model: the font's pixel height h is FontPixelHeight(pointTenths,
// dpi), or DefaultFontPixelHeight(dpi) for the default font; a text is h high, an ASCII code
// point is h / 2 wide (integer division) and any other code point h wide. DrawText lines stand
// h apart.
class RecordingSurface : public Surface {
public:
    explicit RecordingSurface(Size size = {800, 600}, int dpiY = 96, int screenHeight = 1080);

    Size GetSize() const override { return size_; }
    int DpiY() const override { return dpiY_; }
    int ScreenHeight() const override { return screenHeight_; }

    void SetPen(const Pen& pen) override;
    Pen GetPen() const override { return pen_; }
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void FillSolidRect(const Rect& rect, Color color) override;
    void Rectangle(const Rect& rect, Brush brush) override;

    void SetFont(const Font& font) override;
    Font GetFont() const override { return font_; }
    void SetTextColor(Color color) override;
    void SetBkTransparent(bool transparent) override;
    void SetBkColor(Color color) override;
    void TextOut(int x, int y, std::string_view text) override;
    void DrawText(std::string_view text, const Rect& rect) override;
    Size GetTextExtent(std::string_view text) override;

    void SetRasterMode(RasterMode mode) override;

    const std::vector<DrawCall>& Calls() const { return calls_; }
    std::vector<DrawCall> CallsOf(DrawCall::Kind kind) const;
    void Clear() { calls_.clear(); }

    std::vector<Segment> Lines() const;
    std::vector<Segment> LinesWith(const Pen& pen) const;
    std::vector<Segment> LinesWith(const Pen& pen, RasterMode mode) const;

    std::vector<PlacedText> Texts() const;
    // The first text placed with exactly this content, if any.
    std::optional<PlacedText> FindText(std::string_view text) const;

    Point CurrentPosition() const { return position_; }
    int FontHeight() const; // pixel height of the current font in the extent model

private:
    DrawCall& Record(DrawCall::Kind kind);

    Size size_;
    int dpiY_ = 96;
    int screenHeight_ = 1080;
    Pen pen_;
    Font font_;
    Color textColor_ = kBlack;
    Color bkColor_ = kWhite;
    bool transparent_ = false;
    RasterMode mode_ = RasterMode::Copy;
    Point position_;
    std::vector<DrawCall> calls_;
};

} // namespace tarvell::gfx

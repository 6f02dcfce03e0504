/*
 * Keeps a list of drawing calls instead of painting, so that what was drawn can be queried
 * afterwards. Setters and moves update the current state, and Record copies that state into each
 * call. The queries therefore read a call's own pen, font, colours and mode, not those in force at
 * the end. Text is measured by a simple rule based on the font height, without a real font.
 */
#include "gfx/RecordingSurface.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tarvell::gfx {

RecordingSurface::RecordingSurface(Size size, int dpiY, int screenHeight)
    : size_(size), dpiY_(dpiY), screenHeight_(screenHeight) {}

// Appends a call with a snapshot of the current state, for the caller to complete. The reference
// points into calls_, so it must not be used after the next Record, which may move the elements.
DrawCall& RecordingSurface::Record(DrawCall::Kind kind) {
    DrawCall& call = calls_.emplace_back();
    call.kind = kind;
    call.from = position_;
    call.to = position_;
    call.transparent = transparent_;
    call.pen = pen_;
    call.font = font_;
    call.textColor = textColor_;
    call.bkColor = bkColor_;
    call.mode = mode_;
    return call;
}

void RecordingSurface::SetPen(const Pen& pen) {
    // State is set before recording, here and in the other setters, so the setter's own call
    // already carries the new value.
    pen_ = pen;
    Record(DrawCall::Kind::SetPen);
}

void RecordingSurface::MoveTo(int x, int y) {
    DrawCall& call = Record(DrawCall::Kind::MoveTo);
    call.to = {x, y};
    // Updated after Record, so that the call's `from` is still the old position; moving this up
    // would make `from` equal `to`.
    position_ = {x, y};
}

void RecordingSurface::LineTo(int x, int y) {
    DrawCall& call = Record(DrawCall::Kind::LineTo);
    call.to = {x, y};
    // The end of this line is the start of the next, so successive calls join up as a polyline.
    position_ = {x, y};
}

void RecordingSurface::FillSolidRect(const Rect& rect, Color color) {
    DrawCall& call = Record(DrawCall::Kind::FillSolidRect);
    call.rect = rect;
    call.color = color;
}

void RecordingSurface::Rectangle(const Rect& rect, Brush brush) {
    DrawCall& call = Record(DrawCall::Kind::Rectangle);
    call.rect = rect;
    call.brush = brush;
}

void RecordingSurface::SetFont(const Font& font) {
    font_ = font;
    Record(DrawCall::Kind::SetFont);
}

void RecordingSurface::SetTextColor(Color color) {
    textColor_ = color;
    Record(DrawCall::Kind::SetTextColor).color = color;
}

void RecordingSurface::SetBkTransparent(bool transparent) {
    transparent_ = transparent;
    Record(DrawCall::Kind::SetBkTransparent);
}

void RecordingSurface::SetBkColor(Color color) {
    bkColor_ = color;
    Record(DrawCall::Kind::SetBkColor).color = color;
}

void RecordingSurface::TextOut(int x, int y, std::string_view text) {
    DrawCall& call = Record(DrawCall::Kind::TextOut);
    // The text's place goes into `to`, while position_ stays put: a LineTo after it still starts
    // from the last move or line.
    call.to = {x, y};
    call.text = std::string(text);
}

void RecordingSurface::DrawText(std::string_view text, const Rect& rect) {
    DrawCall& call = Record(DrawCall::Kind::DrawText);
    call.rect = rect;
    call.text = std::string(text);
}

void RecordingSurface::SetRasterMode(RasterMode mode) {
    mode_ = mode;
    Record(DrawCall::Kind::SetRasterMode);
}

// Takes the font as a parameter because Texts needs the height of the font a call was made with,
// not of the current one. A size of zero or less means the default font.
static int HeightOf(const Font& font, int dpiY) {
    return font.pointTenths > 0 ? FontPixelHeight(font.pointTenths, dpiY)
                                : DefaultFontPixelHeight(dpiY);
}

int RecordingSurface::FontHeight() const {
    return HeightOf(font_, dpiY_);
}

// ASCII bytes count half the height, rounded down, and other code points the full height: at
// height 16, "A宋" is 8 + 16 = 24 wide. UTF-8 continuation bytes add nothing. Line breaks are not
// split here: a newline counts as one more ASCII byte, and the height is that of one line.
Size RecordingSurface::GetTextExtent(std::string_view text) {
    const int height = FontHeight();
    int width = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            width += height / 2;
        } else if ((byte & 0xC0) != 0x80) { // lead byte of a multi-byte code point
            width += height;
        }
    }
    return {width, height};
}

std::vector<DrawCall> RecordingSurface::CallsOf(DrawCall::Kind kind) const {
    std::vector<DrawCall> out;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(out),
                 [kind](const DrawCall& c) { return c.kind == kind; });
    return out;
}

// A segment comes from each LineTo; moves show up just as its start point, and the edges of
// rectangles are not included.
std::vector<Segment> RecordingSurface::Lines() const {
    std::vector<Segment> out;
    for (const DrawCall& c : calls_) {
        if (c.kind == DrawCall::Kind::LineTo) {
            out.push_back({c.from, c.to, c.pen, c.mode});
        }
    }
    return out;
}

std::vector<Segment> RecordingSurface::LinesWith(const Pen& pen) const {
    std::vector<Segment> out = Lines();
    // The whole pen must compare equal; the order of drawing is kept.
    std::erase_if(out, [&pen](const Segment& s) { return !(s.pen == pen); });
    return out;
}

std::vector<Segment> RecordingSurface::LinesWith(const Pen& pen, RasterMode mode) const {
    std::vector<Segment> out = LinesWith(pen);
    std::erase_if(out, [mode](const Segment& s) { return s.mode != mode; });
    return out;
}

// A TextOut gives one entry without a rectangle. A DrawText gives one per line, stacked from the
// top of its rectangle: with top 10 and height 16, the lines lie at y 10, 26 and 42. Lines running
// past the bottom are still listed.
std::vector<PlacedText> RecordingSurface::Texts() const {
    std::vector<PlacedText> out;
    for (const DrawCall& c : calls_) {
        if (c.kind == DrawCall::Kind::TextOut) {
            out.push_back({c.text, c.to, c.font, c.textColor, c.transparent, std::nullopt});
        } else if (c.kind == DrawCall::Kind::DrawText) {
            const int height = HeightOf(c.font, dpiY_);
            int y = c.rect.top;
            for (const std::string_view line : SplitTextLines(c.text)) {
                out.push_back({std::string(line),
                               {c.rect.left, y},
                               c.font,
                               c.textColor,
                               c.transparent,
                               c.rect});
                y += height;
            }
        }
    }
    return out;
}

// Returns the first exact match in drawing order. DrawText is compared line by line, so a text
// spanning several of its lines is not found.
std::optional<PlacedText> RecordingSurface::FindText(std::string_view text) const {
    for (PlacedText& t : Texts()) {
        if (t.text == text) {
            // Moving is fine, as Texts returned a temporary list that belongs to this loop.
            return std::move(t);
        }
    }
    return std::nullopt;
}

} // namespace tarvell::gfx

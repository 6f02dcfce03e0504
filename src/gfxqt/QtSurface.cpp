/*
 * Carries out Surface calls with a QPainter, keeping the pen, font, colours, raster mode and
 * current position in members and handing them to the painter when something is drawn. Lines and
 * rectangle outlines go through DrawLine, which picks RasterLine to write straight into an image's
 * memory, or PainterLine to let Qt draw. Fills and texts go through the painter in source-over
 * mode, whatever raster mode is set. Both constructors finish with Init, which sets a first font
 * because the text methods dereference metrics_.
 */
#include "gfxqt/QtSurface.h"

#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QScreen>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace tarvell::gfx {

namespace {

QColor ToQColor(Color c) {
    return QColor(c.r, c.g, c.b);
}

// Packs the colour as 0xAARRGGBB with full alpha, the layout of the image formats DirectImage
// accepts: {255, 128, 0} becomes 0xFFFF8000.
std::uint32_t ToPixel(Color c) {
    return 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Pixels on and the period of the broken pens, counted from each line's start.
struct DashPattern {
    int on = 0;
    int period = 0;
};

std::optional<DashPattern> DashOf(PenStyle style) {
    switch (style) {
    case PenStyle::Dot:
        return DashPattern{3, 6};
    case PenStyle::Dash:
        return DashPattern{8, 12};
    case PenStyle::Solid:
        break;
    }
    // No pattern means an unbroken line.
    return std::nullopt;
}

// Far beyond any page: coordinates kept within this stay away from the int limits.
constexpr int kFar = 1 << 26;

} // namespace

int PrimaryScreenHeight() {
    // The cast yields null both without an application object and with a non-GUI one, and either
    // way the fixed height is returned.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            return screen->geometry().height();
        }
    }
    return 1080;
}

QtSurface::QtSurface(QPaintDevice& device, std::optional<int> screenHeight) : device_(&device) {
    ownPainter_.emplace(&device);
    painter_ = &*ownPainter_;
    Init(screenHeight);
}

QtSurface::QtSurface(QPainter& painter, std::optional<int> screenHeight)
    : painter_(&painter), device_(painter.device()) {
    // Paired with the restore in the destructor, which recognises a borrowed painter by the empty
    // ownPainter_.
    painter_->save();
    Init(screenHeight);
}

QtSurface::~QtSurface() {
    if (!ownPainter_) {
        painter_->restore();
    }
}

// The resolution has to be known before SetFont at the end, since the font's pixel size is
// computed from dpiY_.
void QtSurface::Init(std::optional<int> screenHeight) {
    dpiY_ = device_ != nullptr ? device_->logicalDpiY() : 96;
    screenHeight_ = screenHeight ? *screenHeight : PrimaryScreenHeight();
    const QPaintEngine* engine = painter_->paintEngine();
    rasterOps_ = engine != nullptr && engine->type() == QPaintEngine::Raster;
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    SetFont(Font{});
}

Size QtSurface::GetSize() const {
    return device_ != nullptr ? Size{device_->width(), device_->height()} : Size{};
}

QFont QtSurface::ToQFont(const Font& font, int dpiY) {
    QFont q;
    const QString zenHei = QStringLiteral("WenQuanYi Zen Hei");
    const QString uming = QStringLiteral("AR PL UMing CN");
    // The face is ignored for the default font. In the other cases the later families in each list
    // are fallbacks for when the first is not installed.
    if (font.pointTenths <= 0) {
        q.setFamilies({zenHei, uming});
        q.setPixelSize(DefaultFontPixelHeight(dpiY));
        return q;
    }
    const QString face = ToQString(font.face);
    if (face == QStringLiteral("宋体")) {
        q.setFamilies({uming, QStringLiteral("AR PL UMing TW"), zenHei});
    } else if (face == QStringLiteral("黑体")) {
        q.setFamilies({zenHei, uming});
    } else {
        q.setFamilies({face, zenHei, uming});
    }
    // FontPixelHeight never returns less than 1, which matters because Qt rejects a pixel size of
    // zero. A size of 100 tenths at 96 dpi gives (9600 + 360) / 720 = 13 pixels.
    q.setPixelSize(FontPixelHeight(font.pointTenths, dpiY));
    return q;
}

void QtSurface::SetFont(const Font& font) {
    font_ = font;
    qfont_ = ToQFont(font, dpiY_);
    // Measuring against the device keeps extents in line with what is painted there. Font and
    // metrics must change together, as DrawTextLine positions text by metrics_ while the painter
    // uses qfont_.
    metrics_.emplace(qfont_, device_);
}

// The image to rasterise lines into ourselves, when the painter maps straight onto its pixels.
QImage* QtSurface::DirectImage() const {
    // With a clip or a transform, surface coordinates would no longer be plain pixel indices, so
    // such lines are left to Qt. The device type check is also what makes the cast to QImage below
    // valid.
    if (device_ == nullptr || device_->devType() != QInternal::Image || painter_->hasClipping() ||
        !painter_->deviceTransform().isIdentity()) {
        return nullptr;
    }
    auto* image = static_cast<QImage*>(device_);
    // RasterLine treats a pixel as one 32-bit word and writes it fully opaque, so straight and
    // premultiplied alpha come to the same value.
    switch (image->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return image;
    default:
        return nullptr;
    }
}

void QtSurface::LineTo(int x, int y) {
    DrawLine(position_, {x, y});
    position_ = {x, y};
}

void QtSurface::DrawLine(QPoint from, QPoint to) {
    QImage* image = DirectImage();
    if (image != nullptr) {
        // A line wholly beside the image draws nothing; skipping it also keeps the pixel
        // arithmetic below away from coordinates near the int limits.
        const long long reach = std::max(pen_.width, 1);
        const long long xMin = std::min(from.x(), to.x());
        const long long xMax = std::max(from.x(), to.x());
        const long long yMin = std::min(from.y(), to.y());
        const long long yMax = std::max(from.y(), to.y());
        if (xMax < -reach || yMax < -reach || xMin > image->width() + reach ||
            yMin > image->height() + reach) {
            return;
        }
    }
    // Beyond a few times the image's size, leave the clipping of a stray line to Qt.
    const long long limit = 4LL * (image != nullptr ? image->width() + image->height() : 0) + 64;
    // This is the number of steps RasterLine would take, computed in 64 bits because the
    // difference of two ints can overflow. On an 800 × 600 image the limit is 4 × 1400 + 64 = 5664
    // steps.
    const long long length = std::max(std::llabs(static_cast<long long>(to.x()) - from.x()),
                                      std::llabs(static_cast<long long>(to.y()) - from.y()));
    if (image != nullptr && length <= limit) {
        RasterLine(*image, from, to);
    } else {
        PainterLine(from, to);
    }
}

// Bresenham from `from` up to but not including `to`. Width-1 pens set each pixel once; wider
// pens stamp a width × width square on every step, gathered into one span per row first so
// that not-XOR touches each pixel exactly once.
void QtSurface::RasterLine(QImage& image, QPoint from, QPoint to) {
    const int w = image.width();
    const int h = image.height();
    auto* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const std::uint32_t color = ToPixel(pen_.color);
    const bool notXor = mode_ == RasterMode::NotXor;
    auto apply = [&](int x0, int x1, int y) { // inclusive span on row y, already clipped
        auto* row = reinterpret_cast<std::uint32_t*>(bits + stride * y);
        if (notXor) {
            for (int x = x0; x <= x1; ++x) {
                // Applying the same colour twice gives back the old value. A black pen turns white
                // 0xFFFFFF into 0 and the second pass turns it white again. The alpha byte is left
                // out of the operation and forced to opaque.
                row[x] = (~(color ^ row[x]) & 0x00FFFFFFu) | 0xFF000000u;
            }
        } else {
            std::fill(row + x0, row + x1 + 1, color);
        }
    };

    const int dx = to.x() - from.x();
    const int dy = to.y() - from.y();
    const int adx = std::abs(dx);
    const int ady = std::abs(dy);
    const int sx = dx < 0 ? -1 : 1;
    const int sy = dy < 0 ? -1 : 1;
    // One step per pixel along the longer axis, without the end point; equal end points give no
    // steps and draw nothing.
    const int steps = std::max(adx, ady);
    const bool xMajor = adx >= ady;
    const int minor = xMajor ? ady : adx;
    const int major = xMajor ? adx : ady;

    const int width = std::max(pen_.width, 1);
    const std::optional<DashPattern> dash =
        width == 1 ? DashOf(pen_.style) : std::optional<DashPattern>{};
    // An odd width is centred on the line, while an even one reaches one pixel further left and
    // up: width 3 covers -1 to +1, width 4 covers -2 to +1.
    const int off = width / 2;
    int yMin = 0;
    int yMax = -1;
    if (width > 1) {
        yMin = std::max(std::min(from.y(), to.y()) - off, 0);
        yMax = std::min(std::max(from.y(), to.y()) - off + width - 1, h - 1);
        if (yMin > yMax) {
            return;
        }
        // Spans start inverted so that a row no stamp reaches stays empty. This happens: a
        // vertical line from y 0 to 5 with width 3 reserves rows up to 6, but the last stamp, at y
        // 4, ends at row 5.
        spans_.assign(static_cast<std::size_t>(yMax - yMin + 1), {INT_MAX, INT_MIN});
    }

    int x = from.x();
    int y = from.y();
    // The sign of err decides when to move along the shorter axis. From (0, 0) to (5, 2) it starts
    // at 4 - 5 = -1 and the pixels set are (0, 0), (1, 0), (2, 1), (3, 1) and (4, 2).
    long long err = 2LL * minor - major;
    for (int i = 0; i < steps; ++i) {
        if (width == 1) {
            // The pattern runs on the step number, so pixels outside the image still advance it
            // and the visible dashes do not shift when a line starts off the image.
            if ((!dash || i % dash->period < dash->on) && x >= 0 && x < w && y >= 0 && y < h) {
                apply(x, x, y);
            }
        } else {
            // Only rows are clipped here, to stay inside spans_; columns are clipped when the
            // finished spans are painted.
            const int top = std::max(y - off, yMin);
            const int bottom = std::min(y - off + width - 1, yMax);
            for (int r = top; r <= bottom; ++r) {
                auto& span = spans_[static_cast<std::size_t>(r - yMin)];
                span.first = std::min(span.first, x - off);
                span.second = std::max(span.second, x - off + width - 1);
            }
        }
        if (err > 0) {
            if (xMajor) {
                y += sy;
            } else {
                x += sx;
            }
            err -= 2LL * major;
        }
        err += 2LL * minor;
        if (xMajor) {
            x += sx;
        } else {
            y += sy;
        }
    }

    if (width > 1) {
        for (int r = yMin; r <= yMax; ++r) {
            const auto& span = spans_[static_cast<std::size_t>(r - yMin)];
            const int x0 = std::max(span.first, 0);
            const int x1 = std::min(span.second, w - 1);
            if (x0 <= x1) {
                apply(x0, x1, r);
            }
        }
    }
}

void QtSurface::UsePenMode() {
    painter_->setCompositionMode(mode_ == RasterMode::NotXor && rasterOps_
                                     ? QPainter::RasterOp_NotSourceXorDestination
                                     : QPainter::CompositionMode_SourceOver);
}

void QtSurface::PainterLine(QPoint from, QPoint to) {
    // Keeps a zero-length line empty, as in RasterLine, where the pen's cap could otherwise leave
    // a mark.
    if (from == to) {
        return;
    }
    QPen pen(ToQColor(pen_.color));
    pen.setWidth(std::max(pen_.width, 1));
    if (pen_.width <= 1) {
        // Qt counts dash lengths in pen widths, so at width 1 they are pixels: Dot becomes 3 on, 3
        // off. Flat caps keep the dashes from growing into the gaps.
        pen.setCapStyle(Qt::FlatCap);
        if (const auto dash = DashOf(pen_.style)) {
            pen.setDashPattern({qreal(dash->on), qreal(dash->period - dash->on)});
        }
    } else {
        pen.setCapStyle(Qt::SquareCap);
    }
    painter_->setPen(pen);
    painter_->setBrush(Qt::NoBrush);
    UsePenMode();
    painter_->drawLine(from, to);
    // The raster operation must not stay on the painter after the line.
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Corners in order, each kept a little beyond what can show: beyond the widest pen outside the
// image when lines are rasterised here, so that the pixels drawn stay the same, else far beyond
// any page. The arithmetic on the sides then stays away from the int limits.
Rect QtSurface::SortedWithinReach(const Rect& rect) const {
    int lo = -kFar;
    int right = kFar;
    int bottom = kFar;
    if (const QImage* image = DirectImage()) {
        const int margin = std::max(pen_.width, 1) + 1;
        lo = -margin;
        right = image->width() + margin;
        bottom = image->height() + margin;
    }
    // A rectangle wholly to one side collapses to an empty one, which the callers skip. On an
    // 800-pixel-wide image with a width-3 pen the margin is 4, so left 900 and right 1000 both
    // become 804.
    return {std::clamp(std::min(rect.left, rect.right), lo, right),
            std::clamp(std::min(rect.top, rect.bottom), lo, bottom),
            std::clamp(std::max(rect.left, rect.right), lo, right),
            std::clamp(std::max(rect.top, rect.bottom), lo, bottom)};
}

void QtSurface::FillSolidRect(const Rect& rect, Color color) {
    const Rect c = SortedWithinReach(rect);
    const QRect r(c.left, c.top, c.Width(), c.Height());
    if (r.isEmpty()) {
        return;
    }
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_->fillRect(r, ToQColor(color));
}

// Right and bottom are exclusive, so the outline runs along r - 1 and b - 1. The sides use
// DrawLine directly, which leaves the current position where it was.
void QtSurface::Rectangle(const Rect& rect, Brush brush) {
    const Rect sorted = SortedWithinReach(rect);
    const int l = sorted.left;
    const int t = sorted.top;
    const int r = sorted.right;
    const int b = sorted.bottom;
    if (r <= l || b <= t) {
        return;
    }
    // A white brush leaves the pixels unchanged in not-XOR mode.
    if (brush == Brush::White && !(mode_ == RasterMode::NotXor && rasterOps_) && r - l > 2 &&
        b - t > 2) {
        painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Fills only what lies within a one-pixel frame, and before the outline, so that a wide
        // pen's inner part stays on top. A 10 × 6 rectangle gets an 8 × 4 fill.
        painter_->fillRect(QRect(l + 1, t + 1, r - l - 2, b - t - 2), Qt::white);
    }
    // With a single column or row, the four-sided walk would pass over the same pixels there and
    // back, and in not-XOR mode the second pass would erase the first. One line covers the shape
    // instead.
    if (r - l == 1) {
        DrawLine({l, t}, {l, b});
    } else if (b - t == 1) {
        DrawLine({l, t}, {r, t});
    } else {
        // Each side stops short of the next one's start, so every corner is drawn once.
        DrawLine({l, t}, {r - 1, t});
        DrawLine({r - 1, t}, {r - 1, b - 1});
        DrawLine({r - 1, b - 1}, {l, b - 1});
        DrawLine({l, b - 1}, {l, t});
    }
}

// Expects the caller to have set the painter's font, pen and composition mode.
void QtSurface::DrawTextLine(int x, int y, const QString& text) {
    if (!transparent_) {
        painter_->fillRect(QRect(x, y, metrics_->horizontalAdvance(text), metrics_->height()),
                           ToQColor(bkColor_));
    }
    // Qt places text by its baseline, hence the ascent added to the top edge.
    painter_->drawText(QPoint(x, y + metrics_->ascent()), text);
}

void QtSurface::TextOut(int x, int y, std::string_view text) {
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_->setFont(qfont_);
    painter_->setPen(ToQColor(textColor_));
    DrawTextLine(x, y, ToQString(text));
}

void QtSurface::DrawText(std::string_view text, const Rect& rect) {
    // Saving and restoring removes the clip again. If it stayed, DirectImage would refuse the
    // image and later lines would go through Qt.
    painter_->save();
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_->setFont(qfont_);
    painter_->setPen(ToQColor(textColor_));
    // Intersecting keeps any clip already set on a borrowed painter in force.
    painter_->setClipRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()),
                          Qt::IntersectClip);
    int y = rect.top;
    for (const std::string_view line : SplitTextLines(text)) {
        DrawTextLine(rect.left, y, ToQString(line));
        // Lines advance by the same height that GetTextExtent reports. They are not wrapped;
        // whatever passes the right or bottom edge is cut by the clip.
        y += metrics_->height();
    }
    painter_->restore();
}

Size QtSurface::GetTextExtent(std::string_view text) {
    // The height comes from the font alone, so an empty text is 0 wide but still one line high.
    return {metrics_->horizontalAdvance(ToQString(text)), metrics_->height()};
}

} // namespace tarvell::gfx

/*
 * Paints one channel view and turns mouse, keys and menu into calls of the plot functions on
 * m_state. The picture lives in one layer, m_overlay: RenderLayers paints it whole when the
 * BaseKey differs, and otherwise compares recorded draw calls and patches just the readout block
 * and the overlay lines. Repaint renders at once and schedules the changed region, while
 * paintEvent brings the layer up to date and copies it to the window. Commands change the state
 * first and emit analysisChanged after it, because DrawView takes its snapshot in answer to that
 * signal.
 */
#include "view/MyView.h"

#include "gfx/RecordingSurface.h"
#include "gfxqt/QtSurface.h"
#include "plot/ViewLogic.h"
#include "plot/ViewPainter.h"
#include "qtcommon/MessageBox.h"
#include "view/CalibrateSpeedDlg.h"
#include "view/DrawView.h"
#include "view/SetExpGainDlg.h"
#include "view/SetLvBoDlg.h"
#include "view/SetMVDlg.h"
#include "view/SetSpeedDlg.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <tuple>

namespace tarvell::view {

namespace {

// A null text makes a separator; otherwise id travels as the action's data and comes back to
// ExecCommand.
struct MenuItem {
    std::int32_t id;
    const char* text;
};

// The array's order is the menu's order. The key names are plain text within the labels, not Qt
// shortcuts: the keys themselves are handled in keyPressEvent, so a changed key has to be changed
// in both places.
constexpr MenuItem kMenuItems[] = {
    {ID_MENU_TOP, "端      部    T"},
    {ID_MENU_OUT, "外      露    W"},
    {ID_MENU_BOTTOM, "底      部    D"},
    {ID_MENU_ADOPT_BOTTOM, "采用建议桩底    A"},
    {ID_MENU_PREV_ECHO, "上一个回波    Ctrl+←"},
    {ID_MENU_NEXT_ECHO, "下一个回波    Ctrl+→"},
    {0, nullptr},
    {ID_MENU_AMPLITUDE, "幅      值"},
    {ID_MENU_SPEED, "波      速"},
    {ID_MENU_CALIBRATE, "标定波速"},
    {ID_MENU_FILTER, "数字滤波    b"},
    {ID_MENU_CLEAR, "清除定位    Space"},
    {0, nullptr},
    {ID_MENU_EXPGAIN, "指数放大设置…"},
};

const QString kExposedLeftOut = QStringLiteral("仪器记录的外露长度不在桩顶与桩底之间，未放置外露");
const QString kDepthNotPositive = QStringLiteral("埋深不为正（桩底不在地面线以下）");
const QString kNothingToAdopt = QStringLiteral("此通道没有可采用的建议：");

// Why the view suggests no bottom, as the status bar says it.
QString SilenceText(plot::SuggestionSilence why) {
    switch (why) {
    case plot::SuggestionSilence::NoTop:
        return QStringLiteral("没有桩顶");
    case plot::SuggestionSilence::NoImpact:
        return QStringLiteral("没有高出噪声的锤击");
    case plot::SuggestionSilence::NoClearToeEcho:
        return QStringLiteral("没有足够清楚可靠的桩底反射");
    case plot::SuggestionSilence::None:
        break;
    }
    return {};
}

// Entries that need something in the view first are greyed out without it.
bool MenuEntryEnabled(std::int32_t id, const plot::MyViewState& view,
                      const plot::ViewContext& ctx) {
    switch (id) {
    case ID_MENU_ADOPT_BOTTOM:
        return plot::CanAdoptSuggestion(view, ctx);
    case ID_MENU_CALIBRATE:
        // Calibration measures between top and bottom, so both must be placed.
        return view.topSet != 0 && view.bottomSet != 0;
    default:
        return true;
    }
}

// Negative sizes become 0, and a QImage without width or height is null, which RenderLayers and
// StaticLayer check for. The format has four bytes per pixel, as CopyPixels assumes.
QImage MakeLayer(int width, int height) {
    QImage image(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Copies `from` of `src` to `dst` with its top-left at `to`; both 32-bit, the rectangle inside
// both.
void CopyPixels(QImage& dst, QPoint to, const QImage& src, const QRect& from) {
    // An empty rectangle may come with a null image, whose pixel pointer must not be used.
    if (from.isEmpty()) {
        return;
    }
    // Rows are copied one by one because the images have different strides: a block 50 pixels wide
    // is 200 bytes per row, whatever the width of the layer around it.
    const auto bytes = static_cast<std::size_t>(from.width()) * 4;
    const qsizetype dstStride = dst.bytesPerLine();
    const qsizetype srcStride = src.bytesPerLine();
    uchar* d = dst.bits() + to.y() * dstStride + to.x() * 4;
    const uchar* s = src.constBits() + from.y() * srcStride + from.x() * 4;
    for (int row = 0; row < from.height(); ++row) {
        std::memcpy(d + row * dstStride, s + row * srcStride, bytes);
    }
}

// The pixel under a pointer position.
QPoint PixelAt(QPointF pos) {
    // Floor, not a plain cast: -0.5 has to become -1, outside the view, where a cast would give 0,
    // its first column.
    return {static_cast<int>(std::floor(pos.x())), static_cast<int>(std::floor(pos.y()))};
}

QRect ToQRect(const gfx::Rect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// Coordinates within this stay clear of the int limits when moved by a layer's size.
constexpr std::int64_t kNear = 1 << 24;

// Whether `calls` only draw not-XOR lines short enough (at most four times the layer's height)
// for the surface to rasterise them itself on the layer and on the readout block alike: such a
// line covers the same pixels wherever the image it is drawn on starts, and drawn again it takes
// itself away.
bool OnlyUndoableLines(const std::vector<gfx::DrawCall>& calls, int height) {
    // In 64 bits, so that neither this product nor the differences below can overflow. A layer 200
    // pixels high allows lines that span up to 800.
    const std::int64_t longest = 4 * std::int64_t{height};
    for (const gfx::DrawCall& call : calls) {
        switch (call.kind) {
        // These calls leave no pixels of their own; each recorded line carries its pen, mode and
        // both ends.
        case gfx::DrawCall::Kind::SetPen:
        case gfx::DrawCall::Kind::MoveTo:
        case gfx::DrawCall::Kind::SetRasterMode:
            continue;
        case gfx::DrawCall::Kind::LineTo:
            break;
        // Any other call, such as text or a fill, cannot be taken back by drawing it again, so the
        // caller has to paint everything.
        default:
            return false;
        }
        const std::int64_t x0 = call.from.x;
        const std::int64_t y0 = call.from.y;
        const std::int64_t x1 = call.to.x;
        const std::int64_t y1 = call.to.y;
        if (call.mode != gfx::RasterMode::NotXor ||
            std::max(std::abs(x1 - x0), std::abs(y1 - y0)) > longest ||
            std::max({std::abs(x0), std::abs(y0), std::abs(x1), std::abs(y1)}) > kNear) {
            return false;
        }
    }
    return true;
}

// Everything that decides a line's pixels takes part, so two lines that compare equal are
// interchangeable on the layer. The ends keep their direction: the same line drawn backwards
// counts as another one.
auto LineOrder(const gfx::DrawCall& c) {
    return std::tuple(c.from.x, c.from.y, c.to.x, c.to.y, static_cast<int>(c.pen.style),
                      c.pen.width, c.pen.color.r, c.pen.color.g, c.pen.color.b,
                      static_cast<int>(c.mode));
}

using Lines = std::vector<const gfx::DrawCall*>;

// Orders by what the pointers lead to, not by address, so lines from two recordings can be
// matched.
bool LineBefore(const gfx::DrawCall* a, const gfx::DrawCall* b) {
    return LineOrder(*a) < LineOrder(*b);
}

// The lines of `calls`, sorted.
Lines SortedLines(const std::vector<gfx::DrawCall>& calls) {
    // Holds pointers into `calls`, which must stay alive and unchanged while the result is in use.
    Lines lines;
    for (const gfx::DrawCall& call : calls) {
        if (call.kind == gfx::DrawCall::Kind::LineTo) {
            lines.push_back(&call);
        }
    }
    std::sort(lines.begin(), lines.end(), LineBefore);
    return lines;
}

// Draws each line as it was recorded, moved by `offset`.
void DrawLines(gfx::Surface& surface, const Lines& lines, QPoint offset) {
    for (const gfx::DrawCall* call : lines) {
        const gfx::DrawCall& line = *call;
        surface.SetRasterMode(line.mode);
        surface.SetPen(line.pen);
        // Each line sets its own start, so sorting the lines does not break chains of LineTo
        // calls. Not-XOR lines give the same picture in any order.
        surface.MoveTo(line.from.x + offset.x(), line.from.y + offset.y());
        surface.LineTo(line.to.x + offset.x(), line.to.y + offset.y());
    }
    // Leaves the surface in copy mode, so later drawing on it is not inverted.
    surface.SetRasterMode(gfx::RasterMode::Copy);
}

// Every pixel a line can touch, widened for its pen, within `bounds`.
QRegion LinesArea(const Lines& lines, const QRect& bounds) {
    QRegion area;
    for (const gfx::DrawCall* call : lines) {
        const gfx::DrawCall& line = *call;
        // The pen's full width plus one pixel on each side: a pen of width 1 widens the box by 2,
        // one of width 3 by 4. A vertical line at x = 10 with a thin pen thus covers columns 8 to
        // 12.
        const int margin = std::max(line.pen.width, 1) + 1;
        const QRect box = QRect(QPoint(std::min(line.from.x, line.to.x) - margin,
                                       std::min(line.from.y, line.to.y) - margin),
                                QPoint(std::max(line.from.x, line.to.x) + margin,
                                       std::max(line.from.y, line.to.y) + margin)) &
                          bounds;
        if (!box.isEmpty()) {
            // Adds boxes one by one instead of one bounding box, so two lines far apart do not
            // make everything between them repaint.
            area += box;
        }
    }
    return area;
}

} // namespace

MyView::MyView(DrawView& container, int channel) : QWidget(&container), m_container(container) {
    m_state.channelIndex = channel;
    setObjectName(QStringLiteral("MyView"));
    setWindowTitle(QStringLiteral("MyView"));
    // Qt does not clear the widget first; the border and the layer in paintEvent cover it
    // together.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Keys arrive once the view was clicked, since the focus policy leaves it out of the Tab
    // order.
    setFocusPolicy(Qt::ClickFocus);
    // The rest of the class opens its menu, dialogs and question through these three functions
    // instead of calling exec() itself.
    menuRunner = [](QMenu& menu, const QPoint& pos) { return menu.exec(pos); };
    dialogRunner = [](QDialog& dialog) { return dialog.exec(); };
    questionRunner = [this](const QString& text) {
        return qtcommon::AskYesNo(this, qtcommon::BoxText(text));
    };
}

QRect MyView::ClientRect() const {
    // Leaves one pixel on every side for the border: a view of 200 by 100 has a client area of 198
    // by 98. The layer has this size, and layer coordinates start at its corner.
    return rect().adjusted(1, 1, -1, -1);
}

// The recorded lines belong to the old layer and the new one is blank, so both the calls and the
// key are dropped and the next render paints everything.
void MyView::SizeBuffers(int width, int height) {
    m_overlay = MakeLayer(width, height);
    m_overlayCalls.clear();
    m_keyValid = false;
}

plot::ViewContext MyView::Context() const {
    return plot::ViewContext{m_container.CurData(), m_container.State(), m_container.SelectedView(),
                             m_container.SpectrumShown()};
}

// Gathers what the base picture depends on. Anything new that PaintBase reads has to be added
// here, or the view keeps showing an old base. The cursor and the exposed and bottom markers are
// left out on purpose: their changes show up in the recorded calls and can be patched cheaply.
void MyView::MakeKey(BaseKey& key) const {
    const plot::ViewContext ctx = Context();
    const data::FileData& record = ctx.record;
    key.generation = m_container.LoadGeneration();
    key.loaded = ctx.display.m_bFileLoaded != 0;
    key.displayMode = ctx.display.displayMode;
    key.spectrumShown = ctx.spectrumShown;
    key.selected = ctx.selectedView == m_state.channelIndex;
    key.fillUpper = ctx.display.fillUpper;
    key.fillLower = ctx.display.fillLower;
    key.size = m_overlay.size();
    key.zoom = m_state.zoom;
    key.penWidth = m_state.penWidth;
    key.filterHz = m_state.filterHz;
    key.amplitudeFullScale = m_state.amplitudeFullScale;
    key.topIndex = m_state.topIndex;
    key.topSet = m_state.topSet;
    key.sampleCount = record.sampleCount;
    key.sampleInterval = record.sampleInterval;
    key.waveSpeed = record.waveSpeed;
    key.displaySamples = m_state.displaySamples;
    // Keeps the index into rawSamples within the three channels.
    const auto channel = static_cast<std::size_t>(std::clamp(m_state.channelIndex, 0, 2));
    key.rawSamples = record.rawSamples[channel];
    key.expAmplify = ctx.display.expAmplify;
    key.expEndGain = ctx.display.expEndGain;
    key.suggestions.clear();
    const auto add = [&key](const plot::BottomSuggestion& s) {
        key.suggestions.push_back(
            {s.bottomIndex, s.confidence, static_cast<std::int32_t>(s.reflection)});
    };
    // The chosen suggestion goes in ahead of the candidates, so choosing another changes the key
    // although the candidates stay the same: with A and B, the list turns from A, A, B into B, A,
    // B.
    if (m_state.suggestedBottom) {
        add(*m_state.suggestedBottom);
        for (const plot::BottomSuggestion& candidate : m_state.suggestedBottoms) {
            add(candidate);
        }
    }
}

// Runs the readout and overlay painting into recorders, which changes no pixel of the layer. Size
// and resolution must match the layer's, or the recorded calls would differ from those really
// drawn on it.
void MyView::RecordReadoutAndOverlays(const plot::ViewContext& ctx) {
    // What a QtSurface on the layer would report.
    const int dpiY = m_overlay.logicalDpiY();
    const int screenHeight = gfx::PrimaryScreenHeight();
    const gfx::Size size{m_overlay.width(), m_overlay.height()};
    m_readoutRecorder = gfx::RecordingSurface(size, dpiY, screenHeight);
    plot::PaintReadout(m_readoutRecorder, m_state, ctx);
    m_overlayRecorder = gfx::RecordingSurface(size, dpiY, screenHeight);
    plot::PaintOverlays(m_overlayRecorder, m_state, ctx);
}

// Paints base, readout and overlays in this order and keeps what RenderChanges needs later: the
// base under the readout and the calls that were drawn.
QRegion MyView::RenderAll(const plot::ViewContext& ctx) {
    const QRect whole = m_overlay.rect();
    if (plot::ShowsSpectrumPlot(ctx)) {
        // Comes before any painting, as both the base and the readout may show the spectrum.
        plot::PrepareSpectrum(m_state, ctx, {whole.width(), whole.height()});
        plot::PublishSpectrum(m_state, ctx.display);
    }
    {
        // The scope ends the surface before CopyPixels reads the layer's memory directly.
        gfx::QtSurface surface(m_overlay);
        plot::PaintBase(surface, m_state, ctx);
    }
    ++m_basePaints;
    // Cut to the layer because CopyPixels checks no bounds.
    m_readoutRect = ToQRect(plot::ReadoutRect({whole.width(), whole.height()}, ctx)) & whole;
    if (m_readoutBase.size() != m_readoutRect.size()) {
        m_readoutBase = QImage(m_readoutRect.size(), QImage::Format_RGB32);
    }
    // Has to happen between base and readout: copied any later, the block would contain the old
    // text and could not be used to wipe it.
    CopyPixels(m_readoutBase, {0, 0}, m_overlay, m_readoutRect);
    {
        gfx::QtSurface surface(m_overlay);
        plot::PaintReadout(surface, m_state, ctx);
        plot::PaintOverlays(surface, m_state, ctx);
    }
    // Records what the layer now shows, as the state the next RenderChanges compares with.
    RecordReadoutAndOverlays(ctx);
    m_readoutCalls = m_readoutRecorder.Calls();
    m_overlayCalls = m_overlayRecorder.Calls();
    return whole;
}

// An empty region means that the layer is already right, nullopt that patching is impossible and
// RenderAll has to run.
std::optional<QRegion> MyView::RenderChanges(const plot::ViewContext& ctx) {
    RecordReadoutAndOverlays(ctx);
    const std::vector<gfx::DrawCall>& overlays = m_overlayRecorder.Calls();
    const bool readoutChanged = m_readoutRecorder.Calls() != m_readoutCalls;
    const bool overlaysChanged = overlays != m_overlayCalls;
    if (!readoutChanged && !overlaysChanged) {
        return QRegion();
    }
    const int height = m_overlay.height();
    // The old lines must be erasable and the new ones drawable in the same way. Tested before the
    // first pixel changes, so that nullopt leaves the layer as it was. It matters for a changed
    // readout too, since lines crossing the block are drawn again.
    if (!OnlyUndoableLines(m_overlayCalls, height) || !OnlyUndoableLines(overlays, height)) {
        return std::nullopt;
    }
    QRegion changed;
    const Lines lines = SortedLines(overlays);
    if (overlaysChanged) {
        // A line in both the old and the new overlays stays; every other one is drawn once,
        // which takes an old one away and puts a new one in.
        const Lines before = SortedLines(m_overlayCalls);
        Lines moved;
        // Both ranges must be sorted by LineBefore. With old lines A, B, C and new lines B, C, D,
        // only A and D are drawn. A line recorded twice before and once now is drawn once, which
        // leaves the right number on the layer.
        std::set_symmetric_difference(before.begin(), before.end(), lines.begin(), lines.end(),
                                      std::back_inserter(moved), LineBefore);
        gfx::QtSurface surface(m_overlay);
        DrawLines(surface, moved, {0, 0});
        changed += LinesArea(moved, m_overlay.rect());
    }
    if (readoutChanged && !m_readoutRect.isEmpty()) {
        // Wipes the old text together with every line through the block. That is why the text
        // comes next and all current lines follow, not just the moved ones.
        CopyPixels(m_overlay, m_readoutRect.topLeft(), m_readoutBase, m_readoutBase.rect());
        {
            gfx::QtSurface surface(m_overlay);
            plot::PaintReadout(surface, m_state, ctx);
        }
        // The overlays through the block, drawn again on the block alone.
        QImage block(m_overlay.bits() + m_readoutRect.top() * m_overlay.bytesPerLine() +
                         m_readoutRect.left() * 4,
                     m_readoutRect.width(), m_readoutRect.height(), m_overlay.bytesPerLine(),
                     QImage::Format_RGB32);
        // The block uses the layer's own memory, so drawing on it changes m_overlay, and its edges
        // clip the lines. Outside the block they are already right, and drawing them there again
        // would erase them.
        gfx::QtSurface surface(block);
        // Moves layer coordinates into the block: with the block's left edge at 100, a line at x =
        // 120 is drawn at 20.
        DrawLines(surface, lines, -m_readoutRect.topLeft());
        changed += m_readoutRect;
    }
    // Updated after the patch, because until then m_overlayCalls describes the lines to be taken
    // away.
    m_readoutCalls = m_readoutRecorder.Calls();
    m_overlayCalls = overlays;
    return changed;
}

// Brings the layer up to date and returns the part that changed, in layer coordinates. An empty
// region means there is nothing to show anew.
QRegion MyView::RenderLayers() {
    if (m_overlay.isNull()) {
        return {};
    }
    const plot::ViewContext ctx = Context();
    // Comes first because the readout shows these values. It is also how a view picks up a wave
    // speed that was set through another view.
    plot::RefreshReadouts(m_state, ctx.record);

    if (ctx.display.m_bFileLoaded == 0) {
        {
            gfx::QtSurface surface(m_overlay);
            plot::PaintUnloaded(surface, m_state, ctx);
        }
        // With no valid key, the first render after a load paints everything.
        m_overlayCalls.clear();
        m_keyValid = false;
        return m_overlay.rect();
    }

    BaseKey key;
    MakeKey(key);
    if (m_keyValid && key == m_key) {
        // Another view may have made its spectrum pair the last one since; the readout shows
        // this view's.
        if (plot::ShowsSpectrumPlot(ctx)) {
            plot::PublishSpectrum(m_state, ctx.display);
        }
        if (std::optional<QRegion> changed = RenderChanges(ctx)) {
            return *changed;
        }
    }
    // Also reached with an equal key when RenderChanges could not patch the layer.
    m_key = key;
    m_keyValid = true;
    return RenderAll(ctx);
}

// The layer without its overlay lines: drawing not-XOR lines a second time on a copy takes them
// away. The readout stays in the picture.
QImage MyView::StaticLayer() const {
    QImage image = m_overlay.copy();
    if (!image.isNull()) {
        gfx::QtSurface surface(image);
        DrawLines(surface, SortedLines(m_overlayCalls), {0, 0});
    }
    return image;
}

// Paints everything into a new image of the layer's size, past the key and the recorded calls; the
// layer itself is not touched.
QImage MyView::RenderFull() {
    QImage image = MakeLayer(m_overlay.width(), m_overlay.height());
    const plot::ViewContext ctx = Context();
    gfx::QtSurface surface(image);
    plot::PaintView(surface, m_state, ctx);
    return image;
}

void MyView::Repaint() {
    const QRect client = ClientRect();
    // The layer no longer fits the window. paintEvent sizes it before rendering, so rendering now
    // would be wasted.
    if (m_overlay.size() != client.size()) {
        update();
        return;
    }
    const QRegion changed = RenderLayers();
    if (!changed.isEmpty()) {
        // From layer to widget coordinates, one pixel right and down for the border.
        update(changed.translated(client.topLeft()));
    }
}

void MyView::ShowLayer(QPainter& painter, const QImage& layer, QPoint at, const QRegion& region) {
    // One copy per rectangle: a clip of many rectangles would make Qt walk every span.
    for (const QRect& r : region) {
        // With `at` at (1, 1), a region rectangle starting at (11, 21) reads the layer from (10,
        // 20). Cutting it to the layer keeps the copy within the image.
        const QRect source = r.translated(-at) & layer.rect();
        if (!source.isEmpty()) {
            painter.drawImage(source.topLeft() + at, layer, source);
        }
    }
}

void MyView::paintEvent(QPaintEvent* event) {
    const QRect client = ClientRect();
    if (m_overlay.size() != client.size()) {
        SizeBuffers(client.width(), client.height());
    }
    RenderLayers(); // the layers may be behind when the window was only invalidated
    QPainter painter(this);
    painter.setPen(Qt::black);
    // One less each way, because a thin pen draws the right and bottom edges just past the
    // rectangle: 199 covers the 200 columns of the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    ShowLayer(painter, m_overlay, client.topLeft(), event->region() & client);
    // The painter must be finished before a slot of painted() runs.
    painter.end();
    emit painted();
}

void MyView::resizeEvent(QResizeEvent*) {
    const QRect client = ClientRect();
    SizeBuffers(client.width(), client.height());
}

// Finds the view whose client area holds the position and the column within it. Borders and the
// gaps between the views belong to none and give null.
std::pair<MyView*, int> MyView::ViewUnder(QPointF pos) const {
    const QPoint at = mapTo(&m_container, PixelAt(pos));
    for (int c = 0; c < data::kChannels; ++c) {
        MyView* view = m_container.View(c);
        const QRect client = view->ClientRect().translated(view->pos());
        if (client.contains(at)) {
            // Counted from the client's left edge: with a view at 10 its client starts at 11, so a
            // pointer at 61 is in column 50.
            return {view, at.x() - client.left()};
        }
    }
    return {nullptr, 0};
}

void MyView::mousePressEvent(QMouseEvent* event) {
    if (!ClientRect().contains(PixelAt(event->position()))) {
        return; // the border is not part of the view's client area
    }
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        m_container.SelectView(m_state.channelIndex);
    } else if (event->button() == Qt::RightButton) {
        if (plot::OffersContextMenu(Context())) {
            OpenContextMenu(event->globalPosition().toPoint());
        }
    }
}

// Qt sends the moves and the release of a press to the pressed view wherever the pointer goes;
// they count for the view under the pointer, so a drag past the edge of the views leaves the
// cursor where it last was inside them.
void MyView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const auto [view, x] = ViewUnder(event->position());
    if (view != nullptr) {
        plot::ButtonUp(view->m_state, view->Context(), x);
        view->Repaint();
    }
}

void MyView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const auto [view, x] = ViewUnder(event->position());
    if (view == nullptr) {
        return;
    }
    const int target = plot::Drag(m_container.Views(), view->ChannelIndex(), Context(), x);
    // Drag names the channel to repaint; View gives null for a number that is no channel, and then
    // nothing is repainted.
    if (MyView* shown = m_container.View(target)) {
        shown->Repaint();
    }
}

// Falls back to the client's width while there is no layer, so keys work before the first paint.
int MyView::LayerWidth() const {
    return m_overlay.isNull() ? ClientRect().width() : m_overlay.width();
}

// Where the menu opens from the keyboard: at the cursor, or in the middle when none is set. A
// cursor zoomed out of sight is held at the nearest edge, and the inner max keeps the clamp's
// limits in order for a view without width.
QPoint MyView::CursorMenuPosition() const {
    const QRect client = ClientRect();
    int x = client.width() / 2;
    if (m_state.cursorSet != 0 && m_state.cursorIndex >= 0) {
        x = std::clamp(plot::XFromIndex(m_state.cursorIndex, m_state.zoom), 0,
                       std::max(client.width() - 1, 0));
    }
    return mapToGlobal(QPoint(client.left() + x, height() / 2));
}

bool MyView::focusNextPrevChild(bool next) {
    // Tab and Shift+Tab choose among the candidate bottoms while there are several.
    if (hasFocus() && m_state.suggestedBottoms.size() > 1) {
        // Refusing the focus change makes Qt pass the key on to keyPressEvent, which steps through
        // the candidates.
        return false;
    }
    return QWidget::focusNextPrevChild(next);
}

void MyView::keyPressEvent(QKeyEvent* event) {
    // Arrows and letters from the keypad count like the others; without this, the exact
    // comparisons with mods below would fail for them.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Shift is allowed, so a letter typed with Shift or Caps Lock works the same.
    const bool plain = (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
    const plot::ViewContext ctx = Context();
    // These keys come before the test for plain, so they act with any modifier held. Ctrl wins
    // over Shift when both are down.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Ctrl jumps from echo to echo, Shift moves ten samples, alone one.
        const int direction = event->key() == Qt::Key_Left ? -1 : 1;
        if (mods & Qt::ControlModifier) {
            plot::JumpToEcho(m_state, ctx, direction, LayerWidth());
        } else if (mods & Qt::ShiftModifier) {
            plot::ArrowFar(m_state, ctx, direction, LayerWidth());
        } else if (direction < 0) {
            plot::ArrowLeft(m_state, ctx);
        } else {
            plot::ArrowRight(m_state, ctx, LayerWidth());
        }
        Repaint();
        return;
    }
    case Qt::Key_Home:
        plot::CursorHome(m_state, ctx, LayerWidth());
        Repaint();
        return;
    case Qt::Key_End:
        plot::CursorEnd(m_state, ctx, LayerWidth());
        Repaint();
        return;
    case Qt::Key_Up:
        plot::AmplitudeUp(m_state);
        Repaint();
        // Amplitude belongs to the analysis and makes an undo step; the cursor moves above do not,
        // so they send no signal.
        emit analysisChanged();
        return;
    case Qt::Key_Down:
        plot::AmplitudeDown(m_state);
        Repaint();
        emit analysisChanged();
        return;
    default:
        break;
    }
    // Has to stay ahead of the test for plain, which turns Ctrl combinations away.
    if (event->key() == Qt::Key_R && mods == Qt::ControlModifier) {
        emit printSettingsRequested();
        return;
    }
    const bool menuKey = (event->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
                         (event->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
    if (menuKey) {
        if (plot::OffersContextMenu(ctx)) {
            OpenContextMenu(CursorMenuPosition());
        }
        return;
    }
    if (!plain) {
        // The base class ignores the key, so it goes on to the parent widget.
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:
        ExecCommand(ID_MENU_CLEAR);
        return;
    case Qt::Key_BracketLeft:
        // Zoom and display mode act on all views, so they go through the container, which repaints
        // them, and are reported as display state rather than analysis.
        m_container.CompressTime();
        emit displayStateChanged();
        return;
    case Qt::Key_BracketRight:
        m_container.ExpandTime();
        emit displayStateChanged();
        return;
    case Qt::Key_S:
        m_container.SetDisplayMode(plot::ID_MENU_DRAW);
        emit displayStateChanged();
        return;
    case Qt::Key_Y:
        m_container.SetDisplayMode(plot::ID_MENU_LIST);
        emit displayStateChanged();
        return;
    case Qt::Key_B:
        ExecCommand(ID_MENU_FILTER);
        return;
    case Qt::Key_A:
        ExecCommand(ID_MENU_ADOPT_BOTTOM);
        return;
    // Shift+Tab may arrive as Backtab or as Tab with Shift; both step backwards. Choosing a
    // candidate places no marker, so no analysis change is reported.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Only with candidates to choose from: focusNextPrevChild passes the key on then.
        if (plot::ChooseSuggestion(
                m_state, event->key() == Qt::Key_Tab && (mods & Qt::ShiftModifier) == 0 ? 1 : -1)) {
            Repaint();
        }
        return;
    case Qt::Key_T:
    case Qt::Key_W:
    case Qt::Key_D:
        // The letters follow the same condition as the menu, so they place no marker where the
        // menu would not open.
        if (plot::OffersContextMenu(ctx)) {
            ExecCommand(event->key() == Qt::Key_T   ? ID_MENU_TOP
                        : event->key() == Qt::Key_W ? ID_MENU_OUT
                                                    : ID_MENU_BOTTOM);
        }
        return;
    case Qt::Key_E:
        ToggleExpAmplify();
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
}

void MyView::OpenContextMenu(const QPoint& globalPos) {
    const plot::ViewContext ctx = Context();
    QMenu menu(this);
    for (const MenuItem& item : kMenuItems) {
        if (item.text == nullptr) {
            menu.addSeparator();
        } else {
            QAction* action = menu.addAction(QString::fromUtf8(item.text));
            action->setData(item.id);
            // Enabled as the state is at opening; the menu is built anew each time.
            action->setEnabled(MenuEntryEnabled(item.id, m_state, ctx));
        }
    }
    // Null when the menu was closed without a choice. The action belongs to the local menu, so its
    // id is read before this method returns.
    if (QAction* chosen = menuRunner(menu, globalPos)) {
        ExecCommand(chosen->data().toInt());
    }
}

// Reports doubts about markers that are already placed and takes nothing back. The note on the
// left-out exposed length applies only after a bottom was placed; the one on depth applies to both
// callers.
void MyView::NoteMarkers(bool bottomPlaced) {
    const plot::ViewContext ctx = Context();
    QStringList notes;
    if (bottomPlaced && plot::DefaultExposedLeftOut(m_state, ctx.record)) {
        notes << kExposedLeftOut;
    }
    if (plot::SaveRefusal(m_state, ctx.record) == plot::SaveProblem::BottomNotBelowGround) {
        notes << kDepthNotPositive;
    }
    if (!notes.isEmpty()) {
        emit noted(notes.join(QStringLiteral("；")));
    }
}

// Commands that break out share the repaint and the signal at the end, even when a marker could
// not be placed: the history then finds an equal snapshot and adds no step. Those that return have
// dealt with both themselves.
void MyView::ExecCommand(int id) {
    const plot::ViewContext ctx = Context();
    switch (id) {
    case ID_MENU_TOP:
        plot::PlaceTop(m_state, ctx);
        break;
    case ID_MENU_OUT:
        if (plot::PlaceExposed(m_state, ctx)) {
            NoteMarkers(false);
        }
        break;
    case ID_MENU_BOTTOM:
        if (plot::PlaceBottom(m_state, ctx)) {
            NoteMarkers(true);
        }
        break;
    case ID_MENU_ADOPT_BOTTOM:
        if (plot::AdoptSuggestedBottom(m_state, ctx)) {
            Repaint();
            emit analysisChanged();
            NoteMarkers(true);
        } else if (plot::OffersContextMenu(ctx)) {
            // Says why nothing was adopted, but only in a state where the menu would open.
            emit noted(kNothingToAdopt + SilenceText(m_state.suggestionSilence));
        }
        return;
    case ID_MENU_PREV_ECHO:
    case ID_MENU_NEXT_ECHO:
        // Moves just the cursor, so there is a repaint but no analysis change.
        plot::JumpToEcho(m_state, ctx, id == ID_MENU_PREV_ECHO ? -1 : 1, LayerWidth());
        Repaint();
        return;
    case ID_MENU_CALIBRATE:
        RunCalibrateDialog();
        return;
    case ID_MENU_EXPGAIN:
        RunExpGainDialog();
        return;
    case ID_MENU_AMPLITUDE:
        RunAmplitudeDialog();
        return;
    case ID_MENU_SPEED:
        RunSpeedDialog();
        return;
    case ID_MENU_FILTER:
        RunFilterDialog();
        return;
    case ID_MENU_CLEAR:
        plot::Clear(m_state, ctx);
        break;
    default:
        return;
    }
    Repaint();
    emit analysisChanged();
}

void MyView::RunAmplitudeDialog() {
    SetMVDlg dialog(m_state.amplitudeFullScale, this);
    // A cancelled dialog leaves the state alone and sends no signal.
    if (dialogRunner(dialog) == QDialog::Accepted) {
        plot::SetAmplitude(m_state, dialog.Value());
        Repaint();
        emit analysisChanged();
    }
}

void MyView::RunSpeedDialog() {
    SetSpeedDlg dialog(m_container.CurData().waveSpeed, this);
    if (dialogRunner(dialog) == QDialog::Accepted) {
        // The speed belongs to the record all views share, so it is set through the container and
        // not in m_state.
        ApplyWaveSpeed(dialog.Value());
        emit analysisChanged();
    }
}

void MyView::RunFilterDialog() {
    SetLvBoDlg dialog(m_state.filterHz, this);
    if (dialogRunner(dialog) == QDialog::Accepted) {
        // Filters this channel only; the others keep their own filterHz.
        plot::SetFilter(m_state, m_container.CurData(), dialog.Value());
        Repaint();
        emit analysisChanged();
    }
}

void MyView::ApplyWaveSpeed(int waveSpeed) {
    // The other views show their new suggestions and lengths at their next paint.
    m_container.SetWaveSpeed(waveSpeed);
    Repaint();
}

void MyView::RunCalibrateDialog() {
    // Repeats the condition of MenuEntryEnabled, because ExecCommand can be called with this id
    // without going through the menu.
    if (m_state.topSet == 0 || m_state.bottomSet == 0) {
        return;
    }
    const data::FileData& record = m_container.CurData();
    CalibrateSpeedDlg dialog(record, m_state.topIndex, m_state.bottomIndex,
                             plot::LengthBetween(record, m_state.topIndex, m_state.bottomIndex),
                             this);
    if (dialogRunner(dialog) != QDialog::Accepted) {
        return;
    }
    const int speed = dialog.Value();
    // A length or markers gone wrong give speeds far from any post: the user confirms them.
    if (!plot::IsUsualWaveSpeed(speed) && !questionRunner(UnusualSpeedQuestion(speed))) {
        // Declining drops the result: the old speed stays and no step is recorded.
        return;
    }
    // The speed must be in the record before the signal, or the snapshot taken in answer would
    // still hold the old one.
    ApplyWaveSpeed(speed);
    emit analysisChanged();
}

void MyView::RunExpGainDialog() {
    plot::DisplayState& display = m_container.State();
    SetExpGainDlg dialog(display.expEndGain, this);
    if (dialogRunner(dialog) == QDialog::Accepted) {
        // Lives in the display state shared by all views, so all are repainted and undo does not
        // cover it.
        display.expEndGain = dialog.Value();
        m_container.RepaintAll();
        emit displayStateChanged();
    }
}

void MyView::ToggleExpAmplify() {
    plot::DisplayState& display = m_container.State();
    // Part of the paint key, so the next render of each view paints its base again.
    display.expAmplify = !display.expAmplify;
    m_container.RepaintAll();
    emit displayStateChanged();
}

} // namespace tarvell::view

/*
 * Paints one channel view onto a surface in three layers: the base picture (trace or spectrum),
 * the readout text, and the marker and cursor lines combined with the pixels beneath. PaintView
 * runs the whole sequence: it refreshes the derived readouts first and, when the spectrum plot
 * shows, fills the view's spectrum buffer and scales before the base and readout layers read them.
 * Without a loaded file it stops after a background, a centre line and the readout. Horizontal
 * positions come from display indices times the zoom, heights from the amplitude full scale, and
 * the trace and peak marks share the same weight and scale helpers.
 */
#include "plot/ViewPainter.h"

#include "dsp/Filter.h"
#include "dsp/Spectrum.h"
#include "gfx/FormatText.h"
#include "gfx/TextFit.h"
#include "plot/PlotStyle.h"
#include "plot/ViewLogic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace tarvell::plot {

namespace {

constexpr gfx::Color kSelectedBackground{204, 255, 255};
constexpr gfx::Color kPeakColor{0, 100, 255};
constexpr gfx::Color kSpectrumColor{128, 128, 255};
constexpr gfx::Color kSuggestColor{200, 0, 200};
constexpr gfx::Color kOtherSuggestColor{230, 160, 230}; // the other candidates, fainter
constexpr gfx::Color kDepthWarningColor{255, 0, 0};
constexpr const char* kFace = kPlotFace;

// Font sizes are in tenths of a point, so 105 is 10.5 pt, used on screens up to kLargeScreen
// pixels high.
gfx::Font LegendFont(const gfx::Surface& s) {
    return {s.ScreenHeight() <= kLargeScreen ? 105 : 140, kFace};
}

gfx::Font ReadoutFont(const gfx::Surface& s) {
    return {s.ScreenHeight() <= kLargeScreen ? 140 : 150, kFace};
}

// Must equal the number of rows DrawTimeReadout writes: seven in its value text plus the depth
// row.
constexpr int kTimeReadoutLines = 8;

// The readout font, smaller where the view is too short for the eight time readout lines.
gfx::Font TimeReadoutFont(gfx::Surface& s) {
    // The normal size is the upper limit of the search. Measuring selects trial fonts on the
    // surface as a side effect, so the caller has to select the returned font before drawing, as
    // PaintReadout does.
    const gfx::Font normal = ReadoutFont(s);
    const int tenths =
        FitReadoutTenths(normal.pointTenths, s.GetSize().height, kTimeReadoutLines, [&s](int t) {
            s.SetFont({t, kFace});
            return s.GetTextExtent("埋深").height;
        });
    return {tenths, kFace};
}

gfx::Pen SolidPen(gfx::Color color, int width = 1) {
    return {gfx::PenStyle::Solid, width, color};
}

// Pixels per amplitude unit; a full scale of 0 (never accepted by the dialog, but possible in
// a file) falls back to the default rather than dividing by zero.
float WaveScale(int height, std::int32_t fullScale) {
    // Widened to 64 bits so that doubling a very large full scale cannot overflow. For a height of
    // 400 and a full scale of 1000 the result is 400 / 2000 = 0.2, so a sample of 1000 reaches 200
    // pixels, half the view.
    const std::int64_t a = fullScale != 0 ? fullScale : kDefaultAmplitude;
    return static_cast<float>(height) / static_cast<float>(2 * a);
}

// The weight depends on the time since sample 0, not on the top marker. The sample number is
// widened before the multiplication so that the product is not taken in 32 bits.
float SampleWeight(const data::FileData& record, std::int32_t sample) {
    return DampedWeight(static_cast<std::int64_t>(sample) * record.sampleInterval);
}

// The weight a sample is drawn with: SampleWeight and, while the exponential amplification is
// on, its gain, growing from the top marker (sample 0 without one) to the last sample.
float TraceWeight(const MyViewState& view, const ViewContext& ctx, std::int32_t sample) {
    const float weight = SampleWeight(ctx.record, sample);
    if (!ctx.display.expAmplify) {
        return weight;
    }
    // The marker is a display index but the gain counts samples, hence SampleAt: on a 512-sample
    // record a top at index 200 starts the growth at sample 100.
    const std::int32_t start = view.topSet != 0 ? SampleAt(ctx.record, view.topIndex) : 0;
    return weight *
           ExponentialGain(sample, start, SampleCount(ctx.record) - 1, ctx.display.expEndGain);
}

// Frequencies of a record without a usable interval come out infinite or NaN; shown as 0.
float FiniteOrZero(float hz) {
    return std::isfinite(hz) ? hz : 0.0f;
}

// Pixel rows grow downward, so positive samples land above the middle. With height 400, sample
// 500, weight 1 and scale 0.2 the row is 200 - 100 = 100. The integer half height matches the
// middle line of DrawWaveform, so a zero sample lies exactly on it.
int WaveY(int height, std::int16_t sample, float weight, float scale) {
    // Single precision in this order: the sample, times the weight, times the scale.
    const float v = static_cast<float>(sample) * weight * scale;
    // The saturating conversion matters because a large gain can push the value past the int
    // range.
    return TruncToInt(static_cast<float>(height / 2) - v);
}

// Pixel column of a marker, peak mark or suggestion line: where the index puts it, but never
// further than a few pixels beside the view, so a line off the view stays off it and no
// coordinate nears the int limits whatever index a file holds.
int LineX(std::int32_t index, float zoom, int width) {
    constexpr int kBeside = 4; // wider than any pen the overlays use
    // In a view 300 pixels wide the result stays within -4..304.
    return std::clamp(XFromIndex(index, zoom), -kBeside, width + kBeside);
}

int LegendLeft(gfx::Size size) {
    return size.width - size.width / 3;
}

void DrawLegend(gfx::Surface& s, gfx::Size size) {
    struct Entry {
        const char* text;
        gfx::Color color;
        int dx;
    };
    // The strokes are 30 pixels long and start 40 apart, which leaves a gap of 10 between
    // neighbours.
    static constexpr std::array<Entry, 3> entries{{
        {"桩顶", kTopColor, 0},
        {"外露", kExposedColor, 40},
        {"桩底", kBottomColor, 80},
    }};
    const int x0 = LegendLeft(size);
    s.SetFont(LegendFont(s));
    s.SetBkTransparent(true);
    for (const Entry& e : entries) {
        s.SetTextColor(e.color);
        s.TextOut(x0 + e.dx, 10, e.text);
        s.SetPen(SolidPen(e.color));
        Line(s, x0 + e.dx, 30, x0 + e.dx + 30, 30);
    }
}

// Under the legend while the trace is amplified: by how much at its end.
void DrawAmplifyNote(gfx::Surface& s, gfx::Size size, const DisplayState& display) {
    s.SetFont(LegendFont(s));
    s.SetBkTransparent(true);
    s.SetTextColor(kWaveColor);
    s.TextOut(LegendLeft(size), 36,
              gfx::FormatText("指数放大×%g", static_cast<double>(display.expEndGain)));
}

// The suggested bottom, never a marker of its own: a thin dashed line with "建议", its confidence
// in per cent and the kind of toe reflection ("建议 90% 同相") above the distance scale; the other
// candidates as fainter dotted lines with their per cent alone.
void DrawSuggestion(gfx::Surface& s, gfx::Size size, const MyViewState& view) {
    s.SetFont(LegendFont(s));
    s.SetBkTransparent(true);
    // Needs a suggestion to be present; PaintBase checks that before calling.
    const BottomSuggestion& shown = *view.suggestedBottom;
    for (const BottomSuggestion& other : view.suggestedBottoms) {
        // The shown candidate is in the list too and is recognised by its bottom index; it is
        // skipped here because it gets its own line and label below.
        if (other.bottomIndex == shown.bottomIndex) {
            continue;
        }
        const int x = LineX(other.bottomIndex, view.zoom, size.width);
        s.SetPen({gfx::PenStyle::Dot, 1, kOtherSuggestColor});
        Line(s, x, 0, x, size.height);
        s.SetTextColor(kOtherSuggestColor);
        const std::string label = gfx::FormatText("%ld%%", std::lround(100.0f * other.confidence));
        // These labels sit one text row higher than that of the shown suggestion, so close
        // candidates do not overprint it. With height 300 and text 15 high they start at row 300 -
        // 30 - 30 - 4 = 236, the shown one at 300 - 30 - 15 - 2 = 253.
        s.TextOut(x + 3, size.height - size.height / 10 - 2 * s.GetTextExtent(label).height - 4,
                  label);
    }
    // Drawn after the fainter candidates so that it lies on top where lines meet.
    const int x = LineX(shown.bottomIndex, view.zoom, size.width);
    s.SetPen({gfx::PenStyle::Dash, 1, kSuggestColor});
    Line(s, x, 0, x, size.height);
    s.SetTextColor(kSuggestColor);
    const std::string label =
        gfx::FormatText("建议 %ld%% %s", std::lround(100.0f * shown.confidence),
                        shown.reflection == ToeReflection::Inverted ? "反相" : "同相");
    const int y = size.height - size.height / 10 - s.GetTextExtent(label).height - 2;
    s.TextOut(x + 3, y, label);
}

void DrawCentreLine(gfx::Surface& s, gfx::Size size) {
    s.SetPen({gfx::PenStyle::Dot, 1, gfx::kBlack});
    Line(s, 0, size.height / 2, size.width, size.height / 2);
}

// Draws one continuous polyline through the weighted samples, relying on the surface's current pen
// position from one LineTo to the next. Nothing else may move the pen inside the loop.
void DrawWaveform(gfx::Surface& s, gfx::Size size, const MyViewState& view,
                  const ViewContext& ctx) {
    const int h = size.height;
    const int mid = h / 2;
    const float scale = WaveScale(h, view.amplitudeFullScale);
    const std::int32_t n = SampleCount(ctx.record);
    const std::int32_t arrowStep = ArrowStep(ctx.record);
    const bool fillUpper = ctx.display.fillUpper != 0;
    const bool fillLower = ctx.display.fillLower != 0;
    s.SetPen(SolidPen(kWaveColor, view.penWidth));
    s.MoveTo(0, mid);
    // Sample i is drawn at index i - 1; sample 0 is never drawn.
    for (std::int32_t i = 1; i < n; ++i) {
        const float w = TraceWeight(view, ctx, i);
        const int y = WaveY(h, view.displaySamples[static_cast<std::size_t>(i)], w, scale);
        // On 512-sample records the step is 2, so sample 10 is drawn at display index 2 * 9 = 18.
        const int x = XFromIndex(arrowStep * (i - 1), view.zoom);
        // Filling is a vertical stroke per sample: the pen goes to the point, jumps to the middle
        // line and then draws back up or down to the point, from where the next segment continues.
        // A point exactly on the middle line needs no stroke.
        if ((y < mid && fillUpper) || (y > mid && fillLower)) {
            s.LineTo(x, y);
            s.MoveTo(x, mid);
        }
        s.LineTo(x, y);
    }
}

void DrawDistanceScale(gfx::Surface& s, gfx::Size size, const MyViewState& view,
                       const ViewContext& ctx) {
    const int w = size.width;
    const int h = size.height;
    // The axis stands a tenth of the height above the bottom edge. DrawSuggestion and
    // FitReadoutTenths keep clear of the same tenth, so a change here affects them too.
    const int ya = h - h / 10;
    s.SetPen(SolidPen(gfx::kBlack));
    Line(s, 0, ya, w, ya);

    // Ticks every 40 samples and labels every 200 samples from the top marker: two display
    // indices per sample on 512-sample records, so the labels agree with the lengths.
    const std::int32_t arrowStep = ArrowStep(ctx.record);
    // The record's length in display indices: 512 samples cover 1024 of them.
    const std::int64_t span = static_cast<std::int64_t>(SampleCount(ctx.record)) * arrowStep;
    const std::int64_t end =
        static_cast<float>(w) > static_cast<float>(span) * view.zoom ? span : w;
    const std::int32_t tickStep = 40 * arrowStep;
    const std::int32_t labelStep = 200 * arrowStep;
    s.SetFont(gfx::Font{});
    s.SetTextColor(gfx::kBlack);
    s.SetBkTransparent(true);
    for (std::int64_t i = view.topIndex; i < end; i += tickStep) {
        const float x = static_cast<float>(i) * view.zoom;
        // The loop bound is a display index, so at zooms above 1 a tick can pass the right edge
        // before the bound is reached.
        if (x > static_cast<float>(w)) {
            break;
        }
        const int xi = TruncToInt(x);
        const std::int64_t offset = i - view.topIndex;
        s.MoveTo(xi, ya);
        s.LineTo(xi, h - h / 15);
        // Every fifth tick is a label tick and is extended further down. At height 600 the axis is
        // at row 540, plain ticks end at 560 and label ticks at 570.
        if (offset % labelStep == 0) {
            s.LineTo(xi, h - h / 20);
            const double samples = static_cast<double>(std::llabs(offset) / arrowStep);
            // The wave runs down and back, hence the half; the interval is in microseconds, hence
            // the division by a million. 200 samples of 10 us at 4000 m/s give 200 * 0.5 * 10 *
            // 4000 / 1000000 = 4.0 m.
            const auto d = static_cast<float>(samples * 0.5 * ctx.record.sampleInterval *
                                              ctx.record.waveSpeed / 1000000.0);
            s.TextOut(xi, h - h / 12, gfx::FormatText("%.1f", static_cast<double>(d)));
        }
    }
    s.TextOut(w - 40, h - h / 12, "m");
}

// Reads the buffer and both scales that PrepareSpectrum leaves in the view, so that must have run
// for the current surface size.
void DrawSpectrum(gfx::Surface& s, gfx::Size size, const MyViewState& view,
                  const ViewContext& ctx) {
    const int w = size.width;
    const int h = size.height;
    const std::int32_t n = SampleCount(ctx.record);
    if (n < 1) {
        return;
    }
    // Subtracting the minimum puts the lowest value on row h - 20, just above the axis. As the
    // vertical scale is (h - 20) / (max - min), the highest value reaches row 0.
    const float min = dsp::SampleMin(view.spectrumBuffer, n);
    s.SetPen(SolidPen(kSpectrumColor));
    for (std::int32_t i = 0; i < n; ++i) {
        const float v = static_cast<float>(view.spectrumBuffer[static_cast<std::size_t>(i)]);
        const int x = TruncToInt(static_cast<float>(i) * view.spectrumXScale * view.zoom);
        const int y = h - TruncToInt((v - min) * view.spectrumYScale) - 20;
        if (i == 0) {
            s.MoveTo(x, y);
        } else {
            s.LineTo(x, y);
        }
    }

    s.SetPen(SolidPen(gfx::kBlack));
    Line(s, 0, h - 15, w, h - 15);
    s.SetFont(gfx::Font{});
    s.SetTextColor(gfx::kBlack);
    s.SetBkTransparent(true);
    // Keeps the division below from dividing by a zero zoom.
    const float zoom = view.zoom > 0.0f ? view.zoom : 1.0f;
    for (int k = 0; k <= 10; ++k) {
        const int xk = k * w / 10;
        Line(s, xk, h - 20, xk, h - 15);
        if (k < 10) {
            // Reverses the curve's mapping from bin to column, truncating to a whole bin. At width
            // 1024, scale 2 and zoom 1 the tick k = 3 is at column 307, so bin 153; with 100 Hz
            // per bin its label is 15.3.
            const float bin =
                static_cast<float>(TruncToInt(static_cast<float>(xk) / view.spectrumXScale / zoom));
            const float khz = bin * FiniteOrZero(ctx.display.spectrumResolutionHz) / 1000.0f;
            s.TextOut(xk, h - 14, gfx::FormatText("%0.1f", static_cast<double>(khz)));
        } else {
            s.TextOut(w - 50, h - 14, "(kHz)");
        }
    }
    s.TextOut(10, 10, "A");
}

// Writes values and units as two separate text blocks whose rows line up only because both use the
// same font, top and number of line breaks. A row added to one must be added to the other and to
// kTimeReadoutLines.
void DrawTimeReadout(gfx::Surface& s, gfx::Size size, const MyViewState& v,
                     const data::FileData& record) {
    const int w = size.width;
    const gfx::Rect block{w - w / 6, 10, w, size.height};
    // The strings behind the c_str() pointers are temporaries that live until this whole statement
    // ends, so the formatting has to stay within it. The text ends in a line break, which puts the
    // depth on the eighth row.
    const std::string values = gfx::FormatText(
        "TO:%d \r\nTb:%d \r\nV :%s  \r\nT :%d \r\nL :%s \r\n总长:%s \r\n外露:%s \r\n", v.topTime,
        v.bottomTime, gfx::FixedText(static_cast<double>(v.cursorAmplitude), 2).c_str(),
        v.cursorTime, gfx::ShownLength(v.cursorLength).c_str(),
        gfx::ShownLength(v.totalLength).c_str(), gfx::ShownLength(v.exposedLength).c_str());
    const std::string depth = "埋深:" + gfx::ShownLength(v.embeddedDepth);
    // An empty result and NoTopOrBottom both compare unequal, so unplaced markers leave the depth
    // black.
    if (SaveRefusal(v, record) == SaveProblem::BottomNotBelowGround) {
        // The depth alone in the warning colour, on its own line of an otherwise empty block so
        // that it stands where it always does.
        s.DrawText(values, block);
        s.SetTextColor(kDepthWarningColor);
        // Seven line breaks, one for each row of the value text.
        s.DrawText("\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + depth, block);
        // Back to black for the units, which are drawn next.
        s.SetTextColor(gfx::kBlack);
    } else {
        s.DrawText(values + depth, block);
    }
    s.DrawText("us \r\nus \r\nmv  \r\nus \r\nm \r\nm \r\nm \r\nm",
               {w - (w / 6) / 3, 10, w, size.height});
}

void DrawSpectrumReadout(gfx::Surface& s, gfx::Size size, const MyViewState& view,
                         const ViewContext& ctx) {
    const int w = size.width;
    const std::int32_t n = SampleCount(ctx.record);
    const float res = FiniteOrZero(view.spectrumResolutionHz);
    // Number of bins up to 20000 Hz. It is 0 for an unusable resolution, which also keeps the
    // divisions by bins below from running.
    const std::int32_t bins = res > 0.0f ? TruncToInt(20000.0f / res) : 0;

    std::int32_t p = 0;
    // The strict comparison keeps the lowest bin when several share the maximum.
    for (std::int32_t i = 1; i < n; ++i) {
        if (view.spectrumBuffer[static_cast<std::size_t>(i)] >
            view.spectrumBuffer[static_cast<std::size_t>(p)]) {
            p = i;
        }
    }
    float fmax = FiniteOrZero(view.spectrumPeakHz) / 1000.0f;
    if (w > n && bins > 0) {
        // Two truncations, as the axis maps pixels back to bins; often the bin below the peak.
        const float sx = static_cast<float>(w) / static_cast<float>(bins);
        // With width 1000, 50 Hz per bin and 400 bins, a peak at bin 101 falls on column 252; 252
        // / 2.5 truncates to bin 100, so 5.00 kHz is shown rather than 5.05. The product is
        // widened because bin times width is taken before the division.
        const std::int64_t px = static_cast<std::int64_t>(p) * w / bins;
        fmax = static_cast<float>(TruncToInt(static_cast<float>(px) / sx)) * res / 1000.0f;
    }
    // Falls back to one pixel per bin if the scale is not positive, to avoid a division by zero.
    const float xs = view.spectrumXScale > 0.0f ? view.spectrumXScale : 1.0f;
    const float cur =
        static_cast<float>(TruncToInt(static_cast<float>(view.mouseIndex) / xs)) * res / 1000.0f;

    const std::string first = gfx::FormatText("FMAX:%.2f KHz", static_cast<double>(fmax));
    s.DrawText(first, {w - w / 8, 10, w, size.height});
    // Measured from the text just drawn. The first row starts at 10, so a start at lineHeight + 20
    // leaves 10 pixels between the two.
    const int lineHeight = s.GetTextExtent(first).height;
    s.DrawText(gfx::FormatText("Cur:%.2f KHz", static_cast<double>(cur)),
               {w - w / 8, lineHeight + 20, w, size.height});
}

} // namespace

// The line height comes in through a callback, so the fitting itself needs no surface.
int FitReadoutTenths(int normalTenths, int height, int lines,
                     const std::function<int(int tenths)>& lineHeight) {
    // Leaves out the 10 pixels above the block and the bottom tenth with the distance scale. A
    // height of 400 leaves 350, so eight lines fit up to 43 pixels each (344) but not at 44 (352).
    const int room = height - height / 10 - 10;
    return gfx::LargestFittingTenths(normalTenths, kReadoutFloorTenths, [&](int tenths) {
        return static_cast<std::int64_t>(lines) * lineHeight(tenths) <= room;
    });
}

gfx::Color BackgroundColor(const MyViewState& view, const ViewContext& ctx) {
    return ctx.selectedView == view.channelIndex ? kSelectedBackground : gfx::kWhite;
}

// Must agree with the branch of PaintBase that calls DrawSpectrum: PaintView prepares the buffer
// only when this holds.
bool ShowsSpectrumPlot(const ViewContext& ctx) {
    return ctx.spectrumShown != 0 && ctx.display.displayMode == ID_MENU_LIST;
}

// Starts from the record's samples on each call, because the buffer ends up holding the spectrum
// in place of the filtered samples. With no samples it leaves the view's earlier values as they
// are.
void PrepareSpectrum(MyViewState& view, const ViewContext& ctx, gfx::Size size) {
    const std::int32_t n = SampleCount(ctx.record);
    if (n < 1) {
        return;
    }
    std::array<std::int16_t, dsp::kWorkSamples> work{};
    // The clamp keeps the channel index inside the record whatever the view holds.
    dsp::FilterChannelToBuffer(ctx.record, std::clamp(view.channelIndex, 0, data::kChannels - 1),
                               view.filterHz, work);
    view.spectrumBuffer = work;
    const dsp::SpectrumPair pair =
        dsp::ComputeSpectrum(view.spectrumBuffer, n, static_cast<float>(ctx.record.sampleInterval));
    view.spectrumPeakHz = pair.peakHz;
    view.spectrumResolutionHz = pair.resolutionHz;

    const float max = dsp::SampleMax(view.spectrumBuffer, n);
    const float min = dsp::SampleMin(view.spectrumBuffer, n);
    // A flat spectrum has no vertical scale: its curve lies on the bottom line.
    view.spectrumYScale = max > min ? static_cast<float>(size.height - 20) / (max - min) : 0.0f;
    // Stretches the bins over the view when it is wider than their count: 512 bins on 1024 pixels
    // give 2 per bin. In narrower views each bin takes one pixel before zoom, and the rest runs
    // off the right edge.
    view.spectrumXScale =
        size.width > n ? static_cast<float>(size.width) / static_cast<float>(n) : 1.0f;
}

// DrawSpectrum labels its axis from the display's resolution while the readout uses the view's, so
// this has to run after PrepareSpectrum and before PaintBase. Each call overwrites the pair of the
// view published before.
void PublishSpectrum(const MyViewState& view, DisplayState& display) {
    display.spectrumPeakHz = view.spectrumPeakHz;
    display.spectrumResolutionHz = view.spectrumResolutionHz;
}

void PaintBase(gfx::Surface& surface, const MyViewState& view, const ViewContext& ctx) {
    const gfx::Size size = surface.GetSize();
    // The fill and the trace must replace pixels, whatever raster mode the surface was left in.
    surface.SetRasterMode(gfx::RasterMode::Copy);
    surface.FillSolidRect({0, 0, size.width, size.height}, BackgroundColor(view, ctx));
    if (ctx.spectrumShown == 0) {
        DrawLegend(surface, size);
        if (ctx.display.expAmplify) {
            DrawAmplifyNote(surface, size, ctx.display);
        }
        DrawCentreLine(surface, size);
        DrawWaveform(surface, size, view, ctx);
        if (view.suggestedBottom) {
            DrawSuggestion(surface, size, view);
        }
        // Index 0 stands for an unplaced top, and the scale has its zero at the top marker.
        if (view.topIndex > 0) {
            DrawDistanceScale(surface, size, view, ctx);
        }
    } else if (ctx.display.displayMode == ID_MENU_LIST) {
        DrawSpectrum(surface, size, view, ctx);
    }
}

void PaintReadout(gfx::Surface& surface, const MyViewState& view, const ViewContext& ctx) {
    const gfx::Size size = surface.GetSize();
    // TimeReadoutFont tries fonts on the surface while measuring; this outer SetFont then selects
    // the final one. The spectrum readout has two lines only and keeps the normal size.
    surface.SetFont(ctx.spectrumShown == 0 ? TimeReadoutFont(surface) : ReadoutFont(surface));
    surface.SetTextColor(gfx::kBlack);
    surface.SetBkTransparent(true);
    if (ctx.spectrumShown == 0) {
        DrawTimeReadout(surface, size, view, ctx.record);
    } else {
        DrawSpectrumReadout(surface, size, view, ctx);
    }
}

void PaintOverlays(gfx::Surface& surface, const MyViewState& view, const ViewContext& ctx) {
    const gfx::Size size = surface.GetSize();
    const int w = size.width;
    const int h = size.height;
    const bool timeMode = ctx.display.displayMode == ID_MENU_DRAW;
    const auto marker = [&](std::int32_t index, gfx::Color color) {
        surface.SetPen(SolidPen(color, 2));
        const int x = LineX(index, view.zoom, w);
        Line(surface, x, 0, x, h);
    };
    // NotXor combines the pen with the pixels already there: on white a line shows in its own
    // colour, and drawing the same line again restores what was beneath. The base and readout must
    // therefore be on the surface first.
    surface.SetRasterMode(gfx::RasterMode::NotXor);
    if (view.topSet != 0 && timeMode) {
        marker(view.topIndex, kTopColor);
        surface.SetPen({gfx::PenStyle::Dot, 1, kPeakColor});
        const float scale = WaveScale(h, view.amplitudeFullScale);
        // Each mark runs from the height of its peak down to the bottom edge. Weight and scale are
        // those of DrawWaveform, so the marks follow the amplitude and the exponential gain.
        for (const std::int32_t p : view.peakMarks) {
            const std::int32_t sample = SampleAt(ctx.record, p);
            const auto value = static_cast<std::int16_t>(AmplitudeAt(view, ctx.record, p));
            const int x = LineX(p, view.zoom, w);
            Line(surface, x, WaveY(h, value, TraceWeight(view, ctx, sample), scale), x, h);
        }
    }
    if (view.bottomSet != 0 && timeMode) {
        marker(view.bottomIndex, kBottomColor);
    }
    if (view.exposedSet != 0 && timeMode) {
        marker(view.exposedIndex, kExposedColor);
    }
    // Unlike the markers, the cursor is drawn in both display modes, but only in the selected view
    // and only at an index above 0.
    if (view.cursorIndex > 0 && ctx.selectedView == view.channelIndex) {
        surface.SetPen(SolidPen(gfx::kBlack));
        // While the mouse is past an edge, an extra line stands at that edge. At width 600 a
        // mouseIndex of 599 or more puts it on column 599.
        if (view.mouseIndex > w - 2) {
            Line(surface, w - 1, 0, w - 1, h);
        } else if (view.mouseIndex < 1) {
            Line(surface, 1, 0, 1, h);
        }
        const int x = LineX(view.cursorIndex, view.zoom, w);
        Line(surface, x, 0, x, h);
    }
    // Later drawing on this surface would otherwise be mixed with its pixels.
    surface.SetRasterMode(gfx::RasterMode::Copy);
}

void PaintUnloaded(gfx::Surface& surface, const MyViewState& view, const ViewContext& ctx) {
    const gfx::Size size = surface.GetSize();
    surface.SetRasterMode(gfx::RasterMode::Copy);
    surface.FillSolidRect({0, 0, size.width, size.height}, BackgroundColor(view, ctx));
    if (ctx.spectrumShown == 0) {
        DrawLegend(surface, size);
    }
    DrawCentreLine(surface, size);
    PaintReadout(surface, view, ctx);
}

// Repeats the left edge and top used by DrawTimeReadout and DrawSpectrumReadout, and has to change
// with them. At width 600 the block starts at column 500 for the time readout and at 525 for the
// spectrum one.
gfx::Rect ReadoutRect(gfx::Size size, const ViewContext& ctx) {
    const int w = size.width;
    const int left = ctx.spectrumShown == 0 ? w - w / 6 : w - w / 8;
    return {left, 10, w, size.height};
}

void PaintView(gfx::Surface& surface, MyViewState& view, const ViewContext& ctx) {
    // Comes before the check for a loaded file because the readout prints these stored values in
    // both cases.
    RefreshReadouts(view, ctx.record);
    if (ctx.display.m_bFileLoaded == 0) {
        PaintUnloaded(surface, view, ctx);
        return;
    }
    if (ShowsSpectrumPlot(ctx)) {
        PrepareSpectrum(view, ctx, surface.GetSize());
        PublishSpectrum(view, ctx.display);
    }
    PaintBase(surface, view, ctx);
    PaintReadout(surface, view, ctx);
    PaintOverlays(surface, view, ctx);
}

} // namespace tarvell::plot

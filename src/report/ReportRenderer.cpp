/*
 * Prepares record files for a report and draws them as printed pages, picture pages or single
 * blocks. Preparing loads or parses a file, picks its channel and smooths it; a failure stays in
 * the list with a null record, so later files keep their slots. The page functions walk the slots
 * of one page, and a block is a header table above a waveform panel, whose marker flags decide the
 * length bars. Smoothing has to come before a panel is drawn, because the curve is read from
 * filteredSamples. Font and pen are put back after drawing, but the transparent text background
 * stays on.
 */
#include "report/ReportRenderer.h"

#include "data/FileNames.h"
#include "dsp/Filter.h"
#include "dsp/Truncate.h"
#include "gfx/FormatText.h"
#include "gfx/TextFit.h"
#include "plot/PlotStyle.h"
#include "plot/ViewLogic.h"
#include "report/ReportChannel.h"
#include "report/ReportLayout.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

namespace tarvell::report {

namespace {

using plot::kBottomColor;
using plot::kExposedColor;
using plot::kTopColor;
using plot::Line;

constexpr const char* kFace = plot::kPlotFace;
constexpr gfx::Color kEmbeddedFill{202, 202, 202};
constexpr gfx::Color kTotalFill{94, 94, 94};

int Trunc(float v) {
    return dsp::TruncateToInt32(static_cast<double>(v));
}

std::size_t At(int channel) {
    return static_cast<std::size_t>(channel);
}

// A length with its unit, or the mark of one that was not measured.
std::string LengthOnPaper(float metres) {
    const std::optional<std::string> text = gfx::LengthText(metres);
    return text ? *text + "  m" : std::string(gfx::kNotMeasured);
}

// A text in its own font, the previous font restored afterwards.
void TextInFont(gfx::Surface& s, const gfx::Font& font, int x, int y, const std::string& text) {
    const gfx::Font previous = s.GetFont();
    s.SetFont(font);
    s.TextOut(x, y, text);
    s.SetFont(previous);
}

// The title stays between the margins and above its line.
void DrawPageTitle(gfx::Surface& s, const PageLayout& page, const std::string& title) {
    const gfx::Font previous = s.GetFont();
    // The size follows the screen height, not the size of the surface drawn on.
    s.SetFont({s.ScreenHeight() > plot::kLargeScreen ? 250 : 200, kFace});
    gfx::DrawTextInBox(s, title, {page.mx, 0, page.right, page.my - 100}, [&](gfx::Size extent) {
        return gfx::Point{(page.right - extent.width - page.mx) / 2 + page.mx,
                          page.my - extent.height - 100};
    });
    s.SetFont(previous);
    Line(s, page.mx + 20, page.my - 100, page.right - 20, page.my - 100);
}

// Smooths the drawn channel into filteredSamples as the views do.
void SmoothChannel(data::FileData& record, int channel) {
    const std::size_t c = At(channel);
    // The clamp keeps a negative count, or one above kWorkSamples, away from the filter.
    dsp::FilterOrCopy(record.rawSamples[c], record.filteredSamples[c], record.channelFilter[c],
                      std::clamp(record.sampleCount, 0, dsp::kWorkSamples), record.sampleInterval);
}

std::size_t FirstOfPage(int perPage, int pageIndex) {
    // Page 2 at 8 a page starts at entry 16. Negative arguments count as 0, and the product is
    // taken in size_t so that it cannot overflow an int.
    return static_cast<std::size_t>(std::max(pageIndex, 0)) *
           static_cast<std::size_t>(std::max(perPage, 0));
}

// One page of a source: its files prepared and drawn by `draw`, then the last readable one
// left in `record`, as loading them in turn into it did.
template <class Draw>
void DrawSourcePage(const ReportSource& source, int perPage, int pageIndex, data::FileData& record,
                    const Draw& draw) {
    // Loads the files of this page and no others, so entry 0 of `files` is the page's first slot.
    const PreparedReport files =
        PrepareReport(source, FirstOfPage(perPage, pageIndex), static_cast<std::size_t>(perPage));
    draw(files);
    // Searched from the back for the last readable file. When there is none, `record` keeps what
    // the caller had in it.
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        if (it->record) {
            record = *it->record;
            return;
        }
    }
}

// The block of an already smoothed record.
void DrawPreparedBlock(gfx::Surface& s, const gfx::Rect& rect, const data::FileData& record,
                       int channel, int mode, int perPage);
MarkerFlags DrawSmoothedWave(gfx::Surface& s, const gfx::Rect& rect, const data::FileData& record,
                             int channel, int mode);

float XStep(const gfx::Rect& r, const data::FileData& record) {
    // Pixels per sample: 1000 pixels for 500 samples give 2. The floor of 1 avoids a division by
    // zero on an empty record.
    return static_cast<float>(r.Width()) / static_cast<float>(std::max(record.sampleCount, 1));
}

// Pixel column of a marker: the sample its display index stands for (half the index on
// 512-sample records, as the views draw it), on the panel whatever index the file holds.
int MarkerX(const gfx::Rect& r, const data::FileData& record, std::int32_t index, float xstep) {
    const std::int32_t sample = plot::SampleAt(record, index);
    const float x = static_cast<float>(r.left) + static_cast<float>(sample) * xstep;
    // With left 100, right 1100 and a step of 2, sample 250 lands on 600, and sample 600 would
    // land on 1300 but is held at 1099. The inner max keeps the clamp's bounds in order for a
    // panel without width, since std::clamp is undefined when they are reversed.
    return std::clamp(plot::TruncToInt(static_cast<double>(x)), r.left,
                      std::max(r.left, r.right - 1));
}

} // namespace

data::Status LoadReportFile(const ReportSource& source, std::size_t index, data::FileData& record) {
    // An index past the end of the list throws std::out_of_range from at(); it does not come back
    // as a Status.
    return record.LoadFromFile(data::JoinPath(source.folder, source.files.at(index)),
                               source.codePage);
}

namespace {

// The common end of PrepareFile and PrepareImage. On failure the record is dropped and the error
// kept, with channel left at 0. On success the channel is chosen first, because no other channel
// is smoothed; after that the record is held as const and the pages can share it.
PreparedFile Prepared(std::string name, std::unique_ptr<data::FileData> record,
                      const data::Status& loaded) {
    PreparedFile file;
    file.name = std::move(name);
    if (!loaded) {
        file.error = loaded.error();
        return file;
    }
    file.channel = ReportChannel(*record);
    SmoothChannel(*record, file.channel);
    file.record = std::move(record);
    return file;
}

} // namespace

PreparedFile PrepareFile(const ReportSource& source, std::size_t index) {
    // Held on the heap so that the record can move into the list without its sample arrays being
    // copied.
    auto record = std::make_unique<data::FileData>();
    const data::Status loaded = LoadReportFile(source, index, *record);
    return Prepared(source.files.at(index), std::move(record), loaded);
}

PreparedFile PrepareImage(std::string name, std::span<const std::uint8_t> image,
                          const std::string& codePage) {
    auto record = std::make_unique<data::FileData>();
    const data::Status parsed = data::ParsePt(image, *record, codePage);
    return Prepared(std::move(name), std::move(record), parsed);
}

void AppendSkipped(std::span<const PreparedFile> files, std::size_t first,
                   std::vector<data::SkippedFile>& skipped) {
    // `files` may be a slice of a longer list, so the position reported is first + i: entry 3 of a
    // slice that starts at 16 is reported as 19.
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!files[i].record)
            skipped.push_back({first + i, files[i].name, files[i].error});
}

PreparedReport PrepareReport(const ReportSource& source, std::size_t first, std::size_t count) {
    PreparedReport prepared;
    // Clamping against what is left, instead of adding `count` first, keeps the default count from
    // overflowing. For 5 files and first 2, min(max, 3) gives end 5; for first 7 nothing is left,
    // end is 7 and the loop does not run.
    const std::size_t end =
        first + std::min(count, source.files.size() - std::min(first, source.files.size()));
    // Unreadable files get an entry too, so prepared[k] stays entry first + k of the source.
    for (std::size_t i = first; i < end; ++i)
        prepared.push_back(PrepareFile(source, i));
    return prepared;
}

gfx::Font BlockFont(int mode, int dpiY, int perPage) {
    const bool fine = dpiY > 360;
    // 8 to 16 reports a page take the smaller sizes, and a surface above 360 dpi adds 10 to any of
    // them: 8 a page in picture mode gives 165 at 300 dpi and 175 at 600.
    const bool many = perPage >= 8 && perPage <= 16;
    int tenths = 0;
    if (mode == kPrintMode)
        tenths = many ? (fine ? 75 : 65) : (fine ? 90 : 80);
    else
        tenths = many ? (fine ? 175 : 165) : (fine ? 190 : 180);
    return {tenths, kFace};
}

HeaderTexts BlockTexts(const data::FileData& r, int channel) {
    // One switch for all the texts: with report info present its fields are used even where they
    // are empty, without falling back one by one to the record's own. Without it, unit and
    // inspector stay blank. Lengths and wave speed come from the record either way.
    const bool meta = data::HasReportInfo(r, data::ReportInfoFlag::NonZero);
    const std::size_t c = At(channel);
    const data::ReportInfo& info = r.reportInfo;
    return {{
        {"项目名称", meta ? info.project : r.projectText, "立柱编号",
         meta ? info.postNo : r.fileText},
        {"检测单位", meta ? info.unit : std::string(), "检测人",
         meta ? info.inspector : std::string()},
        {"检测时间", meta ? info.testTime : data::FormatDate(r.testDate), "外    露",
         LengthOnPaper(r.exposedLength[c])},
        {"波    速", gfx::FormatText("%d", r.waveSpeed) + "  m/s", "埋    深",
         LengthOnPaper(r.embeddedDepth[c])},
    }};
}

void DrawReportPage(gfx::Surface& s, std::span<const PreparedFile> files, int perPage,
                    int pageIndex) {
    const PageLayout page = ComputePageLayout(s.GetSize(), perPage);
    const std::size_t first = FirstOfPage(perPage, pageIndex);
    for (std::size_t slot = 0; slot < page.blocks.size(); ++slot) {
        const std::size_t entry = first + slot;
        // A page past the end stops at its first slot, before the title, and leaves the surface
        // untouched.
        if (entry >= files.size())
            break;
        const PreparedFile& file = files[entry];
        // An unreadable first file gives an empty title, but the line under it is still drawn.
        if (slot == 0)
            DrawPageTitle(s, page, file.record ? file.record->reportInfo.title : std::string());
        if (file.record)
            DrawPreparedBlock(s, page.blocks[slot], *file.record, file.channel, kPrintMode,
                              perPage);
        else
            DrawUnreadableBlock(s, page.blocks[slot], file.name, kPrintMode, perPage);
    }
}

void DrawPicturePage(gfx::Surface& s, std::span<const PreparedFile> files, int perPage,
                     int pageIndex) {
    const std::vector<gfx::Rect> rects = PicturePageSlots(perPage);
    const std::size_t first = FirstOfPage(perPage, pageIndex);
    for (std::size_t slot = 0; slot < rects.size(); ++slot) {
        const std::size_t entry = first + slot;
        if (entry >= files.size())
            break;
        const PreparedFile& file = files[entry];
        if (file.record)
            DrawPreparedBlock(s, rects[slot], *file.record, file.channel, kPictureMode, perPage);
        else
            DrawUnreadableBlock(s, rects[slot], file.name, kPictureMode, perPage);
    }
}

void DrawReportPage(gfx::Surface& s, const ReportSource& source, int perPage, int pageIndex,
                    data::FileData& record) {
    // The prepared list holds this page alone, so it is drawn as page 0; passing pageIndex on
    // would skip its entries a second time.
    DrawSourcePage(source, perPage, pageIndex, record,
                   [&](const PreparedReport& files) { DrawReportPage(s, files, perPage, 0); });
}

void DrawPicturePage(gfx::Surface& s, const ReportSource& source, int perPage, int pageIndex,
                     data::FileData& record) {
    DrawSourcePage(source, perPage, pageIndex, record,
                   [&](const PreparedReport& files) { DrawPicturePage(s, files, perPage, 0); });
}

void DrawReportBlock(gfx::Surface& s, const gfx::Rect& rect, data::FileData& record, int channel,
                     int mode, int perPage) {
    // The record may not have been prepared, so its channel is smoothed here, overwriting that
    // channel's filteredSamples.
    SmoothChannel(record, channel);
    DrawPreparedBlock(s, rect, record, channel, mode, perPage);
}

namespace {

void DrawPreparedBlock(gfx::Surface& s, const gfx::Rect& rect, const data::FileData& record,
                       int channel, int mode, int perPage) {
    const int t = rect.top;
    const int b = rect.bottom;
    s.Rectangle(rect, gfx::Brush::White);
    const gfx::Font previous = s.GetFont();
    // Set before the table is drawn, because DrawHeaderTable measures its indent in the current
    // font.
    s.SetFont(BlockFont(mode, s.DpiY(), perPage));
    s.SetBkTransparent(true);
    // The block is cut into f rows and the header takes four of them: a quarter of the height at 4
    // a page, a third otherwise.
    const int f = perPage == 4 ? 16 : 12;
    DrawHeaderTable(s, rect, f, BlockTexts(record, channel));
    // The panel's top is the same expression as rowY(4) in DrawHeaderTable, so it starts exactly
    // on the table's last line. The two have to change together.
    DrawSmoothedWave(s, {rect.left, t + (b - t) * 4 / f, rect.right, b}, record, channel, mode);
    s.SetFont(previous);
}

} // namespace

void DrawHeaderTable(gfx::Surface& s, const gfx::Rect& rect, int rows, const HeaderTexts& texts) {
    const int l = rect.left;
    const int t = rect.top;
    const int r = rect.right;
    const int b = rect.bottom;
    const int indent = s.GetTextExtent("字体长度").width / 4;
    const int o = (b - t) / rows;
    const auto rowY = [&](int g) { return t + (b - t) * g / rows; };
    const auto columnX = [&](int i) { return l + (r - l) * i / 6; };
    for (int g = 1; g <= 4; ++g)
        Line(s, l, rowY(g), r, rowY(g));
    for (int i : {1, 3, 4})
        Line(s, columnX(i), t, columnX(i), rowY(4));

    // Each text stays inside the lines around its cell; the frame's right side is at r - 1.
    const int w = r - l;
    // Cell edges for both halves: a half starts at columns[2 * half]. For l = 0 and w = 600 they
    // are 0, 100, 300, 400 and 599, so the right half has its label in 300..400 and its value in
    // 400..599.
    const int columns[] = {l, columnX(1), columnX(3), columnX(4), r - 1};
    for (int k = 0; k < 4; ++k) {
        const int yk = rowY(k);
        for (int half = 0; half < 2; ++half) {
            const int dx = half * (w / 2);
            const std::size_t cell = At(2 * half);
            // The 1 added at left and top keeps the text off the grid lines there.
            const gfx::Rect labelBox{columns[cell] + 1, yk + 1, columns[cell + 1], rowY(k + 1)};
            const gfx::Rect valueBox{columns[cell + 1] + 1, yk + 1, columns[cell + 2], rowY(k + 1)};
            gfx::DrawTextInBox(s, texts[At(k)][cell], labelBox, [&](gfx::Size size) {
                // Labels are centred in their sixth of the width: a 120-pixel text in a 200-pixel
                // cell starts 40 pixels in. Values start at the indent instead, so they line up
                // down the column.
                return gfx::Point{l + dx + (w / 6 - size.width) / 2, yk + (o - size.height) / 2};
            });
            gfx::DrawTextInBox(s, texts[At(k)][cell + 1], valueBox, [&](gfx::Size size) {
                return gfx::Point{l + dx + w / 6 + indent, yk + (o - size.height) / 2};
            });
        }
    }
}

void DrawUnreadableBlock(gfx::Surface& s, const gfx::Rect& rect, std::string_view name, int mode,
                         int perPage) {
    s.Rectangle(rect, gfx::Brush::White);
    const gfx::Font previous = s.GetFont();
    s.SetFont(BlockFont(mode, s.DpiY(), perPage));
    s.SetBkTransparent(true);
    // The same row count as a readable block, so the name and the message sit at the heights of
    // the first two header rows of the block beside it.
    const int f = perPage == 4 ? 16 : 12;
    const int o = rect.Height() / f;
    const int indent = s.GetTextExtent("字体长度").width / 4;
    const std::string_view lines[] = {name, "无法读取文件"};
    for (int k = 0; k < 2; ++k) {
        const int top = rect.top + rect.Height() * k / f;
        const gfx::Rect box{rect.left + 1, top + 1, rect.right - 1, top + o};
        gfx::DrawTextInBox(s, lines[k], box, [&](gfx::Size size) {
            return gfx::Point{rect.left + indent, top + (o - size.height) / 2};
        });
    }
    s.SetFont(previous);
}

MarkerFlags DrawReportWave(gfx::Surface& s, const gfx::Rect& rect, data::FileData& record,
                           int channel, int mode) {
    SmoothChannel(record, channel);
    return DrawSmoothedWave(s, rect, record, channel, mode);
}

namespace {

MarkerFlags DrawSmoothedWave(gfx::Surface& s, const gfx::Rect& rect, const data::FileData& record,
                             int channel, int mode) {
    MarkerFlags flags;
    const int l = rect.left;
    const int t = rect.top;
    const int r = rect.right;
    const int b = rect.bottom;
    const std::size_t c = At(channel);

    const gfx::Pen previous = s.GetPen();
    // The midline is the zero level of the curve: positive samples are drawn above it, negative
    // ones below.
    const int yMid = t + (b - t) / 2;
    s.SetPen({gfx::PenStyle::Dot, 1, gfx::kBlack});
    Line(s, l, yMid, r, yMid);
    s.SetPen(previous);

    // Single precision, as the layout has always been computed.
    const std::int32_t a =
        record.channelAmplitude[c] != 0 ? record.channelAmplitude[c] : plot::kDefaultAmplitude;
    // Pixels per unit, with the full scale `a` reaching from the midline to either edge: 400
    // pixels and a = 1000 give 0.2, so a sample of 500 at weight 1 stands 100 pixels high. The
    // doubling is done in 64 bits because 2 * a can overflow 32.
    const float yscale =
        static_cast<float>(b - t) / static_cast<float>(2 * static_cast<std::int64_t>(a));
    const float xstep = XStep(rect, record);

    s.SetPen({gfx::PenStyle::Solid, 1, plot::kWaveColor});
    // The pen starts on the midline, so the first segment runs along the left edge to sample 1.
    s.MoveTo(l, yMid);
    float x = static_cast<float>(l);
    // The time of sample k is k * sampleInterval. It starts at one interval because the loop
    // starts at k = 1, and is summed in 64 bits so that long intervals do not overflow.
    std::int64_t tUs = record.sampleInterval;
    // Bounds the reads from `samples` whatever count the record holds.
    const std::int32_t count = std::clamp(record.sampleCount, 0, dsp::kWorkSamples);
    const auto& samples = record.filteredSamples[c];
    for (std::int32_t k = 1; k < count; ++k) {
        // The weight depends on the sample's time, so the drawn height is not the smoothed value
        // alone.
        const float g = plot::DampedWeight(tUs);
        const float v = static_cast<float>(samples[static_cast<std::size_t>(k)]) * g * yscale;
        // Kept on the panel: a full scale far below the samples must not draw over the header.
        const float y = static_cast<float>(yMid) - v;
        s.LineTo(Trunc(x),
                 std::clamp(plot::TruncToInt(static_cast<double>(y)), t, std::max(t, b - 1)));
        x += xstep;
        tUs += record.sampleInterval;
    }
    s.SetPen(previous);

    // Nine ticks cut the height into tenths, in the pen the caller had set.
    for (int i = 1; i <= 9; ++i)
        Line(s, l, t + (b - t) * i / 10, l + 20, t + (b - t) * i / 10);

    const bool print = mode == kPrintMode;
    // Shows the scale really used, so a record that stores 0 is labelled with the default
    // amplitude. The label starts level with the first tick.
    TextInFont(s, {print ? 80 : 160, kFace}, l + 30, t + (b - t) / 10, gfx::FormatText("%d mv", a));
    TextInFont(s, {print ? 70 : 150, kFace}, r - (r - l) / 10, t + 10,
               gfx::FormatText("信号:%d", channel + 1));

    // Ties a marker's index and colour to the flag that records whether its line was drawn.
    struct Marker {
        std::int32_t index;
        gfx::Color color;
        bool* flag;
    };
    const Marker markers[] = {
        {record.topIndex[c], kTopColor, &flags.top},
        {record.exposedIndex[c], kExposedColor, &flags.exposed},
        {record.bottomIndex[c], kBottomColor, &flags.bottom},
    };
    for (const Marker& m : markers) {
        // An index of 0 or less means the marker is not set: it gets no line and its flag stays
        // false, which also keeps the bars that need it from being drawn.
        if (m.index <= 0)
            continue;
        s.SetPen({gfx::PenStyle::Dot, 1, m.color});
        const int mx = MarkerX(rect, record, m.index, xstep);
        Line(s, mx, t, mx, b);
        s.SetPen(previous);
        *m.flag = true;
    }

    // Has to follow the marker loop, which fills the flags. The bars therefore lie over the marker
    // lines.
    DrawLengthBars(s, rect, record, channel, flags);
    return flags;
}

} // namespace

void DrawLengthBars(gfx::Surface& s, const gfx::Rect& rect, const data::FileData& record,
                    int channel, const MarkerFlags& flags) {
    const std::size_t c = At(channel);
    const gfx::Pen previous = s.GetPen();
    s.SetPen({gfx::PenStyle::Solid, 1, gfx::kBlack});
    s.SetBkTransparent(true);
    const float xstep = XStep(rect, record);
    // The bars share the lowest fifth of the panel. With top 0 and height 500, y0 is 400 and hb is
    // 100: the embedded bar spans 430 to 480, the total bar 450 to 463.
    const int y0 = rect.top + rect.Height() * 8 / 10;
    const int hb = rect.bottom - y0;
    const auto bar = [&](std::int32_t from, std::int32_t to, int top, int bottom, gfx::Color fill) {
        // Both ends come from MarkerX with the panel's own step, so a bar begins and ends on the
        // columns of its marker lines.
        const gfx::Rect box{MarkerX(rect, record, from, xstep), top,
                            MarkerX(rect, record, to, xstep), bottom};
        s.Rectangle(box, gfx::Brush::Hollow);
        s.FillSolidRect(box, fill);
    };
    // Without both of these markers there is no bar at all, so the total bar needs all three. It
    // is filled second because it lies inside the height of the embedded bar, which would
    // otherwise cover it.
    if (flags.exposed && flags.bottom) {
        bar(record.exposedIndex[c], record.bottomIndex[c], y0 + 3 * hb / 10, y0 + 8 * hb / 10,
            kEmbeddedFill);
        if (flags.top)
            bar(record.topIndex[c], record.bottomIndex[c], y0 + 15 * hb / 30, y0 + 19 * hb / 30,
                kTotalFill);
    }
    s.SetPen(previous);
}

} // namespace tarvell::report

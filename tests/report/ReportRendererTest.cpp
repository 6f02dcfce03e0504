/*
 * Checks the report drawing call by call: pages, the header table of a block, the wave panel with
 * its markers and bars, and the choice of channel. Files built in a temporary folder, or records
 * filled by hand, are drawn on a recording surface; the tests then pick lines, texts, frames and
 * fills out of the recorded calls and compare them with worked coordinates. Text sizes are those
 * of the recording model, which makes the positions predictable. Drawing also writes the smoothed
 * samples into the record passed in, which matters when a record is drawn twice.
 */
#include "report/ReportRenderer.h"
#include "report/ReportChannel.h"
#include "report/ReportLayout.h"

#include "gfx/RecordingSurface.h"
#include "support/DecimalCommaLocale.h"
#include "support/OddLengths.h"
#include "support/PtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tarvell::report {
namespace {

using gfx::DrawCall;
using gfx::Pen;
using gfx::PenStyle;
using gfx::Point;
using gfx::RecordingSurface;
using gfx::Rect;
using test::PtBuilder;

// Title and grid lines are looked up by this exact pen, so another width or colour would make the
// searches come back empty.
constexpr Pen kBlackPen{PenStyle::Solid, 1, gfx::kBlack};

// A file with its metadata switched on. The strings go in the order title, project, post number,
// test time, unit, inspector.
PtBuilder Titled(const std::string& title, const std::string& project) {
    PtBuilder b;
    b.hasReportInfo = 1;
    b.reportStrings = {title, project, "P-7", "2024-06-01", "Unit", "Inspector"};
    return b;
}

// A folder of measurement files and the source that lists them.
struct Folder {
    test::TempFolder dir;
    ReportSource source;
    Folder() {
        source.folder = dir / "";
        source.folder.pop_back();
    }
    // The order of adding decides page and slot: at ten a page, the eleventh file opens page index
    // 1.
    void Add(const std::string& name, const PtBuilder& file) {
        file.WriteTo(dir / name);
        source.files.push_back(name);
    }
};

// The outline of a block is a rectangle with a white brush, so the result has one entry for each
// slot drawn.
std::vector<Rect> Frames(const RecordingSurface& s) {
    std::vector<Rect> frames;
    for (const DrawCall& call : s.CallsOf(DrawCall::Kind::Rectangle))
        if (call.brush == gfx::Brush::White)
            frames.push_back(call.rect);
    return frames;
}

std::vector<std::string> TextsOf(const RecordingSurface& s) {
    std::vector<std::string> texts;
    for (const auto& t : s.Texts())
        texts.push_back(t.text);
    return texts;
}

TEST(ReportPage, TitleOfTheFirstFileCentredAboveItsLine) {
    Folder folder;
    folder.Add("a.pt", Titled("T1", "first"));
    folder.Add("b.pt", Titled("Other", "second"));
    // The title is 25 points on screens higher than 1050 and 20 points otherwise; 1050 itself
    // takes the smaller one.
    for (const int screen : {1080, 1050}) {
        RecordingSurface s({4800, 6600}, 600, screen);
        data::FileData record;
        DrawReportPage(s, folder.source, 10, 0, record);

        // 250 tenths at 600 dpi are 208 pixels high in the recording model, 200 tenths 167;
        // "T1" is two ASCII characters of h / 2.
        const int h = screen > 1050 ? 208 : 167;
        const int w = 2 * (h / 2);
        const auto title = s.FindText("T1");
        ASSERT_TRUE(title);
        EXPECT_EQ(title->font, (gfx::Font{screen > 1050 ? 250 : 200, "宋体"}));
        EXPECT_EQ(title->topLeft, (Point{(4480 - w - 320) / 2 + 320, 440 - h - 100}));
        EXPECT_FALSE(s.FindText("Other"));
        const auto lines = s.LinesWith(kBlackPen);
        // The line starts 20 pixels inside the left margin and ends 20 inside the right one, at y
        // = 440 - 100 = 340.
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [](const gfx::Segment& l) {
                                   return l.from == Point{340, 340} && l.to == Point{4460, 340};
                               }),
                  lines.end());
        // Two files take two of the ten slots; the empty ones get no frame.
        EXPECT_EQ(Frames(s), (std::vector<Rect>{{320, 440, 2375, 1534}, {2425, 440, 4480, 1534}}));
    }
}

TEST(ReportPage, LastPageStartsTopLeftWithItsOwnTitle) {
    Folder folder;
    for (int i = 1; i <= 11; ++i)
        folder.Add("f" + std::to_string(i) + ".pt", Titled("Title " + std::to_string(i), "p"));
    RecordingSurface s({4800, 6600}, 600, 1080);
    data::FileData record;
    // Page indices count from 0, so index 1 holds just the eleventh file.
    DrawReportPage(s, folder.source, 10, 1, record);
    EXPECT_EQ(Frames(s), (std::vector<Rect>{{320, 440, 2375, 1534}}));
    EXPECT_TRUE(s.FindText("Title 11"));

    s.Clear();
    // Eleven files fill two pages; index 2 is past the end and must leave the surface untouched.
    DrawReportPage(s, folder.source, 10, 2, record);
    EXPECT_TRUE(s.Calls().empty());
}

TEST(ReportPage, UnreadableFileGetsASlotSayingSoNotThePreviousFile) {
    Folder folder;
    folder.Add("good.pt", Titled("T", "GoodProject"));
    // Listed but not written, so reading it fails.
    folder.source.files.push_back("missing.pt");
    RecordingSurface s({4800, 6600}, 600, 1080);
    // One record serves the slots of a page in turn, so after a failed read it could still hold
    // the previous file. GoodProject counted once shows that such data is not drawn again.
    data::FileData record;
    DrawReportPage(s, folder.source, 4, 0, record);
    ASSERT_EQ(Frames(s).size(), 2u);
    const auto texts = TextsOf(s);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "GoodProject"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "missing.pt"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "无法读取文件"), 1);
}

TEST(ReportBlock, HeaderTableWithAndWithoutMetadata) {
    data::FileData r;
    r.projectText = "Bridge";
    r.fileText = "K12";
    r.testDate = {2024, 5, 7};
    r.waveSpeed = 5100;
    r.exposedLength = {0.0f, 1.25f, 0.0f};
    r.embeddedDepth = {0.0f, 2.5f, 0.0f};
    // With no metadata, project, post and date come from the record's own fields, and unit and
    // inspector stay blank. The channel picks the lengths: index 1 gives 1.25 and 2.5.
    const HeaderTexts instrument = BlockTexts(r, 1);
    EXPECT_EQ(instrument[0], (std::array<std::string, 4>{"项目名称", "Bridge", "立柱编号", "K12"}));
    EXPECT_EQ(instrument[1], (std::array<std::string, 4>{"检测单位", "", "检测人", ""}));
    EXPECT_EQ(instrument[2],
              (std::array<std::string, 4>{"检测时间", "2024-05-07", "外    露", "1.250  m"}));
    EXPECT_EQ(instrument[3],
              (std::array<std::string, 4>{"波    速", "5100  m/s", "埋    深", "2.500  m"}));

    r.hasReportInfo = 2; // any non-zero value counts here
    r.reportInfo = {"Title", "项目甲", "7号", "2024年6月", "检测中心", "张三"};
    const HeaderTexts meta = BlockTexts(r, 1);
    EXPECT_EQ(meta[0], (std::array<std::string, 4>{"项目名称", "项目甲", "立柱编号", "7号"}));
    EXPECT_EQ(meta[1], (std::array<std::string, 4>{"检测单位", "检测中心", "检测人", "张三"}));
    // Metadata text is taken as written and not brought into the form 2024-05-07 that the record's
    // own date gets.
    EXPECT_EQ(meta[2][1], "2024年6月");
}

// Qt sets the C library's locale from the user's; on paper the lengths keep the decimal point
// in a German one, as the files, the workbook and the Word report have it.
TEST(ReportBlock, LengthsKeepTheDecimalPointInACommaLocale) {
    test::DecimalCommaLocale german;
    // If the comma locale could not be set, the checks below would pass without testing anything,
    // so the test stops here.
    ASSERT_TRUE(german.Active()) << german.Problem();
    data::FileData r;
    r.exposedLength[0] = 1.198f;
    r.embeddedDepth[0] = 2.5f;
    RecordingSurface s({1200, 1200}, 96, 1080);
    DrawReportBlock(s, {0, 0, 1000, 1000}, r, 0, kPictureMode, 10);
    EXPECT_TRUE(s.FindText("1.198  m"));
    EXPECT_TRUE(s.FindText("2.500  m"));
}

// On paper a length that was not measured is a dash without a unit; no "nan", "inf" or "-0.000".
TEST(ReportBlock, LengthsNotMeasuredShowADashAndZerosNoSign) {
    for (const test::OddLength& c : test::OddLengths()) {
        SCOPED_TRACE(c.name);
        data::FileData r;
        r.exposedLength = {c.stored, 0.0f, 0.0f};
        r.embeddedDepth = {c.stored, 0.0f, 0.0f};
        // A stored value with no text of its own must show the dash, and then the unit goes too.
        const std::string shown = c.text ? *c.text + "  m" : "—";
        const HeaderTexts texts = BlockTexts(r, 0);
        EXPECT_EQ(texts[2][3], shown);
        EXPECT_EQ(texts[3][3], shown);

        RecordingSurface s({1200, 1200}, 96, 1080);
        DrawReportBlock(s, {0, 0, 1000, 1000}, r, 0, kPrintMode, 10);
        const auto drawn = TextsOf(s);
        // Two, because the exposed and the embedded length hold the same stored value.
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), shown), 2);
    }
}

TEST(ReportBlock, GridAndTextPlacement) {
    data::FileData r;
    r.sampleCount = 4;
    r.projectText = "AB";
    RecordingSurface s({1200, 1200}, 96, 1080);
    const Rect rect{100, 100, 700, 700}; // w = 600, 12 rows of 50
    DrawReportBlock(s, rect, r, 0, kPrintMode, 10);

    const auto lines = s.LinesWith(kBlackPen);
    const auto has = [&](Point from, Point to) {
        return std::find(lines.begin(), lines.end(), gfx::Segment{from, to, kBlackPen}) !=
               lines.end();
    };
    // The four header rows end at 100 + 4 * 50 = 300, where the column lines stop too.
    for (int g = 1; g <= 4; ++g)
        EXPECT_TRUE(has({100, 100 + 50 * g}, {700, 100 + 50 * g})) << g;
    // Column lines stand at w / 6, 3w / 6 and 4w / 6. There is none at 2w / 6, which is x = 300,
    // since a value cell is two sixths wide.
    for (int x : {200, 400, 500})
        EXPECT_TRUE(has({x, 100}, {x, 300})) << x;
    EXPECT_FALSE(has({300, 100}, {300, 300}));

    // 65 tenths at 96 dpi: 9 pixels high, ASCII 4 wide, CJK 9 wide; indent 36 / 4 = 9.
    const auto label = s.FindText("项目名称");
    ASSERT_TRUE(label);
    // A label is centred in its 100-pixel cell: four characters of 9 make 36, giving x = 132 and y
    // = 120.
    EXPECT_EQ(label->topLeft, (Point{100 + (100 - 36) / 2, 100 + (50 - 9) / 2}));
    EXPECT_TRUE(label->font == (gfx::Font{65, "宋体"}));
    EXPECT_TRUE(label->transparent);
    const auto value = s.FindText("AB");
    ASSERT_TRUE(value);
    // A value is not centred but starts at the indent: 200 + 9 = 209.
    EXPECT_EQ(value->topLeft, (Point{100 + 100 + 9, 100 + (50 - 9) / 2}));
    const auto right = s.FindText("立柱编号");
    ASSERT_TRUE(right);
    EXPECT_EQ(right->topLeft.x, 100 + 300 + (100 - 36) / 2);
    // The wave panel below the four header rows.
    EXPECT_TRUE(s.FindText("信号:1"));
    // 60 pixels in from the panel's right edge and 10 below its top. The number shown is the
    // channel index plus one.
    EXPECT_EQ(s.FindText("信号:1")->topLeft, (Point{700 - 60, 300 + 10}));
}

TEST(ReportBlock, FontsByModeDpiAndReportsPerPage) {
    struct Case {
        int mode;
        int dpi;
        int perPage;
        int tenths;
    };
    // The base is 65 tenths in print mode and 165 in the other modes. More than 360 dpi adds 10,
    // and 4 or 6 a page adds 15: print mode at 600 dpi with 6 a page is 65 + 10 + 15 = 90. The
    // rows with 360 and 361 stand on either side of the dpi limit.
    const Case cases[] = {
        {kPrintMode, 300, 10, 65},    {kPrintMode, 600, 10, 75},
        {kPrintMode, 360, 16, 65},    {kPrintMode, 300, 4, 80},
        {kPrintMode, 600, 6, 90},     {kPictureMode, 96, 8, 165},
        {kPictureMode, 600, 12, 175}, {kPictureMode, 96, 4, 180},
        {kPictureMode, 361, 6, 190},  {3, 96, 10, 165},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlockFont(c.mode, c.dpi, c.perPage), (gfx::Font{c.tenths, "宋体"}))
            << c.mode << " " << c.dpi << " " << c.perPage;
}

TEST(ReportBlock, ModesDifferOnlyInFonts) {
    data::FileData r;
    r.sampleCount = 64;
    r.sampleInterval = 10;
    for (int k = 0; k < 64; ++k)
        r.rawSamples[1][static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k * 37 % 900);
    r.topIndex[1] = 5;
    r.exposedIndex[1] = 20;
    r.bottomIndex[1] = 50;
    RecordingSurface print({2000, 2000}, 600, 1080);
    RecordingSurface picture({2000, 2000}, 600, 1080);
    // Drawing writes filtered samples into the record, so the second drawing gets a copy made
    // before the first.
    data::FileData copy = r;
    DrawReportBlock(print, {0, 0, 1000, 1200}, r, 1, kPrintMode, 10);
    DrawReportBlock(picture, {0, 0, 1000, 1200}, copy, 1, kPictureMode, 10);
    EXPECT_EQ(print.Lines(), picture.Lines());
    const auto fills = [](const RecordingSurface& s) {
        std::vector<std::pair<Rect, gfx::Color>> out;
        for (const auto& call : s.CallsOf(DrawCall::Kind::FillSolidRect))
            out.emplace_back(call.rect, call.color);
        return out;
    };
    EXPECT_EQ(fills(print), fills(picture));
    // With the three markers set, both bars appear. Without this count, two empty lists would pass
    // as equal.
    EXPECT_EQ(fills(print).size(), 2u);
    EXPECT_EQ(TextsOf(print), TextsOf(picture));
    // At 600 dpi and ten a page this is 75 tenths against 175.
    EXPECT_NE(print.FindText("信号:2")->font, picture.FindText("信号:2")->font);
}

// A panel of 1000 x 400 pixels over 20 samples: xstep 50, yscale 400 / (2 A).
struct Panel {
    data::FileData r;
    RecordingSurface s{{1000, 400}, 96, 1080};
    Panel() {
        r.sampleCount = 20;
        r.sampleInterval = 10;
        // A zero filter leaves the samples unsmoothed, so raw values map straight to pixels: with
        // A = 1000, a sample of 1000 rises 200 of the 400 pixels.
        r.channelFilter = {0, 0, 0};
        r.channelAmplitude = {1000, 1000, 1000};
    }
    MarkerFlags Draw(int channel = 0) {
        // The panel covers the whole surface, so a marker at index i stands at x = 50 * i.
        return DrawReportWave(s, {0, 0, 1000, 400}, r, channel, kPrintMode);
    }
    std::vector<gfx::Segment> Curve() const {
        // The bottom marker is red as well; the solid style is what sets the curve apart.
        return s.LinesWith({PenStyle::Solid, 1, {255, 0, 0}});
    }
};

TEST(ReportWave, FirstNinetyMicrosecondsAtAFifthOfTheirHeight) {
    Panel p;
    p.r.rawSamples[0].fill(1000); // full scale: half the panel height
    p.Draw();
    const auto curve = p.Curve();
    // Twenty samples give 19 segments. Sample 0 has no point of its own: the curve starts at
    // mid-height, (0, 200), and goes first to sample 1 at the same x.
    ASSERT_EQ(curve.size(), 19u);
    EXPECT_EQ(curve[0].from, (Point{0, 200}));
    for (std::size_t k = 1; k <= 19; ++k) {
        // Sample k at x = (k - 1) * 50; 10 us a sample, so samples 1..8 are before 90 us.
        const int y = k <= 8 ? 200 - 40 : 0;
        EXPECT_EQ(curve[k - 1].to, (Point{static_cast<int>(k - 1) * 50, y})) << k;
    }
    // Sample 5 lies in the damped stretch, yet the record keeps its full value: the damping goes
    // into the drawing, not into the stored samples.
    EXPECT_EQ(p.r.filteredSamples[0][5], 1000);
    EXPECT_TRUE(p.s.FindText("1000 mv"));
    EXPECT_EQ(p.s.FindText("1000 mv")->topLeft, (Point{30, 40}));
}

TEST(ReportWave, SmoothsThroughTheFilterIntoTheRecord) {
    Panel p;
    p.r.channelFilter[2] = 2000;
    p.r.rawSamples[2].fill(800);
    // Makes a step from 0 to 800 after the first sample. Smoothed, sample 1 must land between the
    // two; unsmoothed it would be 800.
    p.r.rawSamples[2][0] = 0;
    p.Draw(2);
    EXPECT_LT(p.r.filteredSamples[2][1], 800); // rising towards the step
    EXPECT_GT(p.r.filteredSamples[2][1], 0);
    EXPECT_EQ(p.r.filteredSamples[0][1], 0); // other channels untouched
}

TEST(ReportWave, ZeroFullScaleDrawsWithTheDefault) {
    Panel p;
    // Zero would put a zero under the fraction in yscale, so a default of 1700 takes its place. A
    // sample of 1700 then reaches the top edge, y = 0.
    p.r.channelAmplitude[0] = 0;
    p.r.rawSamples[0].fill(1700);
    p.Draw();
    EXPECT_TRUE(p.s.FindText("1700 mv"));
    EXPECT_EQ(p.Curve().back().to.y, 0);
}

TEST(ReportWave, MarkersAndBars) {
    // A marker is drawn for an index above 0, so 0 and -5 both count as unset. The embedded bar
    // needs exposed and bottom; the total bar needs the top as well, and top with bottom alone
    // gives no bar. Index 4 is x = 200 and 12 is x = 600, hence the embedded bar from 200 to 600.
    struct Case {
        std::int32_t top, exposed, bottom;
        std::size_t markerLines;
        std::vector<Rect> bars;
    };
    // y0 = 320, hb = 80: embedded bar 344..384, total bar 360..370.
    const Case cases[] = {
        {0, 0, 0, 0, {}},
        {2, 0, 12, 2, {}},
        {0, 4, 12, 2, {{200, 344, 600, 384}}},
        {2, 4, 12, 3, {{200, 344, 600, 384}, {100, 360, 600, 370}}},
        {-5, 4, 12, 2, {{200, 344, 600, 384}}},
    };
    for (const Case& c : cases) {
        Panel p;
        p.r.topIndex[0] = c.top;
        p.r.exposedIndex[0] = c.exposed;
        p.r.bottomIndex[0] = c.bottom;
        const MarkerFlags flags = p.Draw();
        EXPECT_EQ(flags.top, c.top > 0);
        std::size_t markers = 0;
        // A marker is a dotted vertical line over the full panel height; the height test keeps
        // shorter dotted lines out of the count.
        for (const auto& l : p.s.Lines())
            if (l.pen.style == PenStyle::Dot && l.from.x == l.to.x && l.from.y == 0 &&
                l.to.y == 400)
                ++markers;
        EXPECT_EQ(markers, c.markerLines) << c.top << "," << c.exposed << "," << c.bottom;
        std::vector<Rect> fills;
        for (const auto& call : p.s.CallsOf(DrawCall::Kind::FillSolidRect))
            fills.push_back(call.rect);
        EXPECT_EQ(fills, c.bars) << c.top << "," << c.exposed << "," << c.bottom;
    }
    Panel p;
    p.r.topIndex[0] = 2;
    p.r.exposedIndex[0] = 4;
    p.r.bottomIndex[0] = 12;
    p.Draw();
    const auto fills = p.s.CallsOf(DrawCall::Kind::FillSolidRect);
    // The order matters: the embedded bar is filled first, and the narrower dark bar then lies on
    // top of it. The other way round the light fill would cover it.
    EXPECT_EQ(fills[0].color, (gfx::Color{202, 202, 202}));
    EXPECT_EQ(fills[1].color, (gfx::Color{94, 94, 94}));
    const auto marker = p.s.LinesWith({PenStyle::Dot, 1, {128, 124, 124}});
    ASSERT_EQ(marker.size(), 1u);
    EXPECT_EQ(marker[0].from, (Point{200, 0}));
}

// A record with a rising spike at sample 60 and a falling one at sample 300, unsmoothed, with the
// top and bottom markers where the screen draws those peaks: the views draw sample k at display
// index spread * (k - 1), spread being 2 on 512-sample records. The exposed marker is at
// sample 120.
PtBuilder Spiked(std::int32_t count) {
    const std::int32_t spread = count == 512 ? 2 : 1;
    PtBuilder b;
    b.sampleCount = count;
    b.sampleInterval = 20; // past the damped first 90 us from sample 5 on
    b.analysedFlag = 1;
    b.channelFilter = {0, 0, 0};
    b.samples[0].assign(static_cast<std::size_t>(count), 0);
    b.samples[0][60] = 1500;
    b.samples[0][300] = -1500;
    // Sample 60 is shown at index 59 on 1024 samples and at 118 on 512. The exposed and bottom
    // markers follow the same rule for samples 120 and 300.
    b.topIndex[0] = spread * 59;
    b.exposedIndex[0] = spread * 119;
    b.bottomIndex[0] = spread * 299;
    return b;
}

// Where the curve of a drawn spike record peaks, and where its marker lines and bars are.
struct DrawnMarkers {
    int risingPeak = -1;
    int fallingPeak = -1;
    std::vector<int> top, exposed, bottom;
    std::vector<Rect> bars;

    explicit DrawnMarkers(const RecordingSurface& s) {
        const auto curve = s.LinesWith({PenStyle::Solid, 1, {255, 0, 0}});
        const auto byY = [](const gfx::Segment& a, const gfx::Segment& b) {
            return a.to.y < b.to.y;
        };
        // Y grows downwards, so the rising spike has the smallest y. A segment ends at its
        // sample's point, hence to and not from. The surface must already hold a curve, since the
        // results of both searches are dereferenced.
        risingPeak = std::min_element(curve.begin(), curve.end(), byY)->to.x;
        fallingPeak = std::max_element(curve.begin(), curve.end(), byY)->to.x;
        // Collects the x positions of the vertical dotted lines in one colour: blue for top, grey
        // for exposed, red for bottom.
        const auto columns = [&s](gfx::Color color) {
            std::vector<int> xs;
            for (const auto& l : s.LinesWith({PenStyle::Dot, 1, color}))
                if (l.from.x == l.to.x)
                    xs.push_back(l.from.x);
            return xs;
        };
        top = columns({0, 0, 255});
        exposed = columns({128, 124, 124});
        bottom = columns({255, 0, 0});
        for (const DrawCall& call : s.CallsOf(DrawCall::Kind::FillSolidRect))
            bars.push_back(call.rect);
    }
};

TEST(MarkersOnPaper, StandOnThePeaksTheScreenMarks) {
    for (const std::int32_t count : {512, 1024}) {
        for (const bool printed : {true, false}) {
            SCOPED_TRACE(std::to_string(count) +
                         (printed ? " samples, printed page" : " samples, picture page"));
            Folder folder;
            folder.Add("spikes.pt", Spiked(count));
            RecordingSurface s({4800, 6600}, 600, 1080);
            data::FileData record;
            if (printed)
                DrawReportPage(s, folder.source, 10, 0, record);
            else
                DrawPicturePage(s, folder.source, 10, 0, record);

            // Printed and picture pages place the block differently, so positions are compared
            // within one drawing, marker against curve, and not with fixed numbers.
            const DrawnMarkers m(s);
            // Comparing whole vectors also demands that there is exactly one such line.
            EXPECT_EQ(m.top, std::vector<int>{m.risingPeak});
            EXPECT_EQ(m.bottom, std::vector<int>{m.fallingPeak});
            ASSERT_EQ(m.exposed.size(), 1u);
            ASSERT_EQ(m.bars.size(), 2u);
            // Bar 0 is the embedded one, from exposed to bottom; bar 1 is the total, from top to
            // bottom.
            EXPECT_EQ(m.bars[0].left, m.exposed[0]);
            EXPECT_EQ(m.bars[0].right, m.fallingPeak);
            EXPECT_EQ(m.bars[1].left, m.risingPeak);
            EXPECT_EQ(m.bars[1].right, m.fallingPeak);
        }
    }
}

TEST(ReportChannelRule, StoredChannelElseFirstWithTopAndBottom) {
    struct Case {
        std::int32_t selected;
        std::array<std::int32_t, 3> top, bottom;
        int channel;
    };
    // A stored channel in range wins even with no markers set, as in the first case. Otherwise the
    // first channel with both top and bottom is taken: in the third case channel 0 has a top but
    // no bottom, so the answer is 2. If no channel has both, it is 0. The smallest int32 is
    // written as a difference because 2147483648 does not fit an int.
    const Case cases[] = {
        {2, {0, 0, 0}, {0, 0, 0}, 2},  {-1, {0, 5, 5}, {0, 9, 9}, 1},
        {-1, {5, 0, 5}, {0, 0, 9}, 2}, {-1, {0, 0, 0}, {0, 0, 0}, 0},
        {7, {0, 0, 3}, {0, 0, 8}, 2},  {-2147483647 - 1, {1, 0, 0}, {1, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        data::FileData r;
        r.selectedChannel = c.selected;
        r.topIndex = c.top;
        r.bottomIndex = c.bottom;
        EXPECT_EQ(ReportChannel(r), c.channel) << c.selected;
    }
}

} // namespace
} // namespace tarvell::report

/*
 * Checks how measurement records become rows of a summary sheet: one row per analysed file, then
 * five cells per row, then widths for the five columns. The tests follow that path: a record gives
 * a SummaryRow or nothing, a list of files gives rows plus a list of those that could not be read,
 * and a row gives two text cells and three lengths. Collection is tested on files built in a
 * temporary folder; the other steps run on values in memory.
 */
#include "export/SummaryRows.h"

#include "support/Encoded.h"
#include "support/OddLengths.h"
#include "support/PtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>

namespace tarvell::exports {
namespace {

using test::Gb;
using test::PtBuilder;

// An analysed file with different lengths on each channel.
PtBuilder Analysed(std::int32_t channel) {
    PtBuilder b;
    b.analysedFlag = 1;
    b.selectedChannel = channel;
    // Each channel has its own three lengths, so a row shows which channel it was read from. They
    // are exact binary fractions, so they can be compared for equality after passing through a
    // file.
    b.totalLength = {2.5f, 2.25f, 2.125f};
    b.exposedLength = {0.5f, 0.75f, 0.875f};
    b.embeddedDepth = {2.0f, 1.5f, 1.25f};
    return b;
}

TEST(SummaryRowOf, NamesFromTheMetadataOrTheInstrumentAndLengthsOfTheReportChannel) {
    struct Case {
        const char* name;
        std::int32_t selected;
        bool metadata;
        int channel;
    };
    for (const Case& c :
         {Case{"metadata, channel 1", 1, true, 1}, Case{"instrument texts, channel 2", 2, false, 2},
          // -1 and 7: the first channel with both markers, channel 1 here.
          Case{"no channel chosen", -1, false, 1}, Case{"channel out of range", 7, true, 1}}) {
        SCOPED_TRACE(c.name);
        data::FileData record;
        record.analysedFlag = 1;
        record.selectedChannel = c.selected;
        // A top index of 0 counts as no marker, so channel 0 does not qualify despite its bottom
        // index of 120, and the search settles on channel 1.
        record.topIndex = {0, 40, 41};
        record.bottomIndex = {120, 121, 122};
        record.totalLength = {1.0f, 2.0f, 3.0f};
        record.exposedLength = {0.1f, 0.2f, 0.3f};
        record.embeddedDepth = {0.9f, 1.8f, 2.7f};
        record.projectText = "G15";
        record.fileText = "P0417";
        record.hasReportInfo = c.metadata ? 1 : 0;
        // Filled in for every case, so the instrument-text case also proves that hasReportInfo
        // decides, not whether these strings are empty.
        record.reportInfo.project = "沈海高速";
        record.reportInfo.postNo = "左幅-17";

        const auto row = SummaryRowOf(record);
        ASSERT_TRUE(row);
        const auto i = static_cast<std::size_t>(c.channel);
        EXPECT_EQ(*row, (SummaryRow{c.metadata ? "沈海高速" : "G15",
                                    c.metadata ? "左幅-17" : "P0417", record.totalLength[i],
                                    record.exposedLength[i], record.embeddedDepth[i]}));
    }
}

TEST(SummaryRowOf, OnlyARecordMarkedAnalysedHasARow) {
    // Only the value 1 means analysed; 2 and -1 rule out a plain test for non-zero.
    for (const std::int32_t flag : {0, 2, -1}) {
        data::FileData record;
        record.analysedFlag = flag;
        EXPECT_FALSE(SummaryRowOf(record)) << "analysedFlag " << flag;
    }
}

TEST(CollectSummaryRows, AnalysedFilesInTheOrderGivenAndTheUnreadableNamed) {
    test::TempFolder folder;
    PtBuilder first = Analysed(0);
    first.hasReportInfo = 1;
    first.reportStrings = {"", Gb("沈海高速"), Gb("K88+100左"), "", "", ""};
    first.WriteTo(folder / "b.pt");
    PtBuilder notAnalysed = Analysed(1);
    notAnalysed.analysedFlag = 0;
    notAnalysed.WriteTo(folder / "a.pt");
    PtBuilder second = Analysed(2);
    second.projectText = "G15";
    second.fileText = "P7";
    second.WriteTo(folder / "c.pt");
    PtBuilder shortFile = Analysed(0);
    shortFile.size = 100;
    shortFile.WriteTo(folder / "short.pt");

    // The order differs from both the alphabetical order and the order of writing, so rows sorted
    // either way would fail. a.pt is readable but not analysed: it appears neither among the rows
    // nor among the skipped.
    const std::vector<std::string> names{"c.pt", "missing.pt", "a.pt", "short.pt", "b.pt"};
    const SummaryRows summary = CollectSummaryRows(folder / "", names, "GB18030");

    EXPECT_EQ(summary.rows, (std::vector<SummaryRow>{{"G15", "P7", 2.125f, 0.875f, 1.25f},
                                                     {"沈海高速", "K88+100左", 2.5f, 0.5f, 2.0f}}));
    ASSERT_EQ(summary.skipped.size(), 2u);
    EXPECT_EQ(summary.skipped[0].name, "missing.pt");
    EXPECT_EQ(summary.skipped[0].error.code, data::ErrorCode::CannotRead);
    EXPECT_EQ(summary.skipped[1].name, "short.pt");
    EXPECT_EQ(summary.skipped[1].error.code, data::ErrorCode::BadFormat);

    // Without a folder the names are paths.
    const std::vector<std::string> paths{folder / "b.pt"};
    EXPECT_EQ(CollectSummaryRows("", paths, "GB18030").rows, std::vector{summary.rows[1]});
}

// The value printf's "%.3f" text reads back to: what the sheet must hold.
double PrintfValue(float value) {
    // The longest text here is that of the negated largest float: a sign, 39 digits, the point and
    // three decimals make 44 characters, which fit with the terminator.
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
    return std::strtod(text, nullptr);
}

TEST(CellsOf, LengthsAreTheValueOfTheirThreeDecimalText) {
    for (const float value : {2.5f, 1.2345f, 1.2355f, 0.1f, 0.0005f, -0.0004f, 1234567.875f,
                              std::numeric_limits<float>::max(), 7.0f}) {
        SCOPED_TRACE(value);
        const auto cells = CellsOf({"p", "n", value, -value, value / 3});
        for (const auto& [cell, length] :
             {std::pair{cells[2], value}, {cells[3], -value}, {cells[4], value / 3}}) {
            ASSERT_TRUE(cell.number);
            // Equality treats -0.0 and 0.0 as the same, so for -0.0004 this does not check the
            // sign of the zero; the next test does.
            EXPECT_EQ(*cell.number, PrintfValue(length));
        }
    }
    const auto cells = CellsOf({"p", "n", 2.5f, 0.0f, 0.0f});
    // 2.5 is written out so that one expectation does not depend on PrintfValue.
    EXPECT_EQ(*cells[2].number, 2.5);
}

// A length that was not measured is an empty cell, neither number nor text; one that shows as
// 0.000 is a zero without a sign.
TEST(CellsOf, NotMeasuredLengthsAreBlankAndZerosHaveNoSign) {
    for (const test::OddLength& c : test::OddLengths()) {
        SCOPED_TRACE(c.name);
        const auto cells = CellsOf({"p", "n", c.stored, c.stored, c.stored});
        // The first two cells hold the names; the lengths start at index 2.
        for (const SummaryCell& cell : std::span(cells).subspan(2)) {
            EXPECT_EQ(cell.blank, !c.text);
            EXPECT_EQ(cell.text, "");
            ASSERT_EQ(cell.number.has_value(), c.text.has_value());
            if (c.text) {
                EXPECT_EQ(*cell.number, std::strtod(c.text->c_str(), nullptr));
                // Comparing values cannot tell -0.0 from 0.0, hence the separate look at the sign
                // bit.
                EXPECT_EQ(std::signbit(*cell.number), c.text->starts_with('-'));
            }
        }
    }
    for (const SummaryCell& cell : CellsOf({"", "", 1.0f, 1.0f, 1.0f}))
        EXPECT_FALSE(cell.blank) << "an empty text is a text";
}

// A column is as wide as its longest text in digit widths, a wide character counting two, plus
// a margin of two; the header when no row is longer, kMaxColumnChars at most.
TEST(ColumnWidths, FitTheLongestTextUpToALimit) {
    // Forty wide characters count 80, or 82 with the margin, well past the limit of 60.
    std::string longName;
    for (int i = 0; i < 40; ++i)
        longName += "长";
    // Widths are worked out by hand: 1e6 shows as 1000000.000, 11 characters plus 2 gives 13,
    // while NaN and infinity are blank and leave the header's 9. Likewise -1.000 needs only 8, so
    // the header wins.
    const struct {
        const char* what;
        std::vector<SummaryRow> rows;
        std::array<double, 5> widths;
    } cases[] = {
        {"header only", {}, {6, 6, 9, 9, 9}},
        {"short rows", {{"G1", "P1", 1.0f, 2.0f, 3.0f}}, {6, 6, 9, 9, 9}},
        // 沈海高速（南）: seven wide characters; ＡＢ-1: two wide and two narrow; 12345.678:
        // nine digits and marks.
        {"Chinese, full-width and narrow letters",
         {{"沈海高速（南）", "ＡＢ-1", 12345.678f, -1.0f, 0.0f},
          {"Caf\xC3\xA9 \xF0\x9F\x98\x80", "ab", 1.0f, 1.0f, 1.0f}},
         {16, 8, 11, 9, 9}},
        {"lengths not measured", {{"p", "q", std::nanf(""), INFINITY, 1e6f}}, {6, 6, 9, 9, 13}},
        {"past the limit",
         {{longName, std::string(500, 'x'), 1.0f, 1.0f, 1.0f}},
         {60, 60, 9, 9, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ColumnWidths(c.rows), c.widths);
    }
}

TEST(CellText, ReplacesBrokenUtf8AndCutsAtTheCellLimit) {
    const std::string emoji = "\xF0\x9F\x98\x80"; // two UTF-16 code units
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // The limit counts UTF-16 units, not bytes: 长 takes three bytes but one unit, so after 20000
    // letters and 长 there is room for kMaxCellChars - 20001 more. An emoji starting at the last
    // unit is dropped whole, leaving the text one unit short of the limit rather than ending in
    // half a pair.
    const std::string full(kMaxCellChars, 'x');
    for (const Case& c : {
             Case{"kept", "O'Brien 项目 " + emoji, "O'Brien 项目 " + emoji},
             Case{"broken bytes", "a\xFF\xC3(b\xE9", "a\uFFFD\uFFFD(b\uFFFD"},
             Case{"encoded surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
             Case{"at the limit", full, full},
             Case{"one past", full + "y", full},
             Case{"pair across the limit", full.substr(1) + emoji, full.substr(1)},
             Case{"wide characters", std::string(40000 / 2, 'a') + std::string("长") + full,
                  std::string(20000, 'a') + "长" + full.substr(0, kMaxCellChars - 20001)},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CellText(c.in), c.out);
    }
    // CellsOf must apply the same repair and cut to both names, not leave it to its caller.
    const auto cells = CellsOf({full + "z", "\xFF", 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(cells[0].text, full);
    EXPECT_EQ(cells[1].text, "\uFFFD");
}

} // namespace
} // namespace tarvell::exports

#pragma once

#include "data/FileData.h"
#include "data/Result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Workbooks, pictures and documents made from measurement records. (`export` is a keyword.)
namespace tarvell::exports {

// One line of the summary workbook: what a file says about its post. Strings are UTF-8.
struct SummaryRow {
    std::string project;
    std::string postNo;
    float totalLength = 0.0f;
    float exposedLength = 0.0f;
    float embeddedDepth = 0.0f;
    bool operator==(const SummaryRow&) const = default;
};

// The row of an analysed record (`analysedFlag` 1), nothing for any other. The names come from
// the report metadata when the record has it, else from the instrument's texts; the lengths
// are those of the record's report channel.
std::optional<SummaryRow> SummaryRowOf(const data::FileData& record);

struct SummaryRows {
    std::vector<SummaryRow> rows;
    std::vector<data::SkippedFile> skipped;
};

// The rows of the analysed files among `names` (in `folder`, as local path bytes; an empty
// folder takes the names as paths), in the order given. Files are loaded one after the other
// into one scratch record; those that cannot be loaded are listed in `skipped`.
SummaryRows CollectSummaryRows(const std::string& folder, std::span<const std::string> names,
                               const std::string& codePage = data::kDefaultCodePage);

// The sheet both workbook types hold.
inline constexpr std::string_view kSummarySheetName = "结果汇总表";
inline constexpr std::array<std::string_view, 5> kSummaryHeader{"项目", "编号", "总长(m)",
                                                                "外露(m)", "埋深(m)"};

// The number format of the three lengths in both workbook types: three decimals, so that 2.830
// shows as the program prints it; the cells stay numbers.
inline constexpr std::string_view kLengthFormat = "0.000";
// The one font of both workbook types, for every cell.
inline constexpr std::string_view kSummaryFont = "宋体";
inline constexpr int kSummaryFontPoints = 12;
// The widest a column gets, in digit widths of the font: a longer name runs under the next
// column, as any overlong text does, rather than make the sheet wider than a screen.
inline constexpr double kMaxColumnChars = 60.0;

// The most characters (UTF-16 code units) a cell holds in either workbook type; longer text is
// cut at a character boundary.
inline constexpr std::size_t kMaxCellChars = 32767;

// One cell as a workbook stores it: a number, a text, or nothing at all.
struct SummaryCell {
    std::optional<double> number;
    std::string text;   // valid UTF-8 of at most kMaxCellChars UTF-16 code units
    bool blank = false; // an empty cell: a length that was not measured
};

// The five cells of a row in the header's order. A length is stored as the value of its
// three-decimal text (gfx::LengthText); one that was not measured (NaN, an infinity) is a blank
// cell.
std::array<SummaryCell, 5> CellsOf(const SummaryRow& row);

// The width of each column in digit widths of the font: its longest text, the header's and the
// rows' (a length as its three-decimal text), a wide character (Chinese, full-width forms)
// counted as two, with a margin of two, and at most kMaxColumnChars.
std::array<double, 5> ColumnWidths(std::span<const SummaryRow> rows);

// `utf8` as a cell keeps it: bytes that are not valid UTF-8 become U+FFFD, and the text is cut
// to kMaxCellChars UTF-16 code units without splitting a character.
std::string CellText(std::string_view utf8);

// UTF-16 of text, with U+FFFD for bytes that are not valid UTF-8.
std::u16string Utf16Of(std::string_view utf8);

// A workbook writer's failure at `path`: the same error, its detail led by the path.
data::Error ErrorAt(const std::string& path, data::Error error);

// The refusal of `rows` rows under the header by a sheet that holds `most` (DoesNotFit); `type`
// names the workbook type (".xls").
data::Error TooManyRows(std::size_t rows, std::size_t most, std::string_view type);

// A workbook's encoded bytes put in place at `path`, replacing an existing file whole; a failed
// encoding or write leaves the old file, and its error's detail starts with the path.
data::Status WriteWorkbookFile(const std::string& path,
                               const data::Result<std::vector<std::uint8_t>>& bytes);

} // namespace tarvell::exports

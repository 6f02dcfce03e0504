/*
 * Turns measurement files into the rows, cells and column widths of a summary sheet, and puts a
 * workbook's finished bytes on disk. CollectSummaryRows loads the files and keeps what
 * SummaryRowOf makes of each; CellsOf and ColumnWidths then work from those rows alone, without
 * going back to the files. Text and lengths take separate paths: text is cleaned and cut by
 * CellText, while a length goes through its printed form, so that the stored number and the
 * measured width agree with what is shown. The remaining functions give errors their path or row
 * counts.
 */
#include "export/SummaryRows.h"

#include "data/FileNames.h"
#include "data/SafeFile.h"
#include "data/TextCodec.h"
#include "gfx/FormatText.h"
#include "report/ReportChannel.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>

namespace tarvell::exports {
namespace {

SummaryCell TextCell(std::string_view utf8) {
    return SummaryCell{std::nullopt, CellText(utf8)};
}

// Reads the number back from its text instead of widening the float: 2.83f widened is
// 2.8299999..., whereas the text 2.830 gives the double 2.83.
SummaryCell LengthCell(float value) {
    const std::optional<std::string> text = gfx::LengthText(value);
    if (!text)
        return SummaryCell{std::nullopt, {}, true};
    double number = 0.0;
    std::from_chars(text->data(), text->data() + text->size(), number);
    return SummaryCell{number, {}};
}

// Characters shown twice as wide as a digit in a CJK font: the East Asian wide and full-width
// blocks.
bool IsWide(char32_t c) {
    // U+303F lies inside the second range but is a half-width space, hence the exception.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The width of `utf8` in digit widths, counted no further than `enough`.
std::size_t ShownChars(std::string_view utf8, std::size_t enough) {
    std::size_t chars = 0;
    for (std::size_t at = 0; at < utf8.size() && chars < enough;) {
        if (static_cast<unsigned char>(utf8[at]) < 0x80) {
            ++at; // one-byte characters are never wide: no need to decode them
            ++chars;
        } else {
            // NextCodePoint moves `at` past the character, which is what advances the loop here. A
            // wide character can take the count one past `enough`: 57 becomes 59 when the limit is
            // 58.
            chars += IsWide(data::NextCodePoint(utf8, at)) ? 2 : 1;
        }
    }
    return chars;
}

} // namespace

std::optional<SummaryRow> SummaryRowOf(const data::FileData& record) {
    if (record.analysedFlag != 1)
        return std::nullopt;
    // One channel indexes all three arrays, so the lengths of a row belong together.
    const auto c = static_cast<std::size_t>(report::ReportChannel(record));
    const bool fromReport = data::HasReportInfo(record, data::ReportInfoFlag::ExactlyOne);
    return SummaryRow{
        fromReport ? record.reportInfo.project : record.projectText,
        fromReport ? record.reportInfo.postNo : record.fileText,
        record.totalLength[c],
        record.exposedLength[c],
        record.embeddedDepth[c],
    };
}

SummaryRows CollectSummaryRows(const std::string& folder, std::span<const std::string> names,
                               const std::string& codePage) {
    SummaryRows out;
    auto scratch = std::make_unique<data::FileData>(); // large: on the heap, reused by every load
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (const auto status = scratch->LoadFromFile(data::JoinPath(folder, name), codePage);
            !status) {
            out.skipped.push_back({i, name, status.error()});
            continue;
        }
        // A file that loads but is not analysed leaves no trace: it is neither a row nor in
        // `skipped`.
        if (auto row = SummaryRowOf(*scratch))
            out.rows.push_back(std::move(*row));
    }
    return out;
}

std::array<SummaryCell, 5> CellsOf(const SummaryRow& row) {
    return {TextCell(row.project), TextCell(row.postNo), LengthCell(row.totalLength),
            LengthCell(row.exposedLength), LengthCell(row.embeddedDepth)};
}

std::array<double, 5> ColumnWidths(std::span<const SummaryRow> rows) {
    constexpr double kMargin = 2.0;
    // 60 less the margin of 2: from 58 digit widths on, a longer text cannot change the column.
    const auto enough = static_cast<std::size_t>(kMaxColumnChars - kMargin);
    std::array<std::size_t, 5> longest{};
    const auto measure = [&](std::size_t column, std::string_view text) {
        // Once a column has reached the limit, its remaining texts are not scanned at all.
        if (longest[column] < enough)
            longest[column] = std::max(longest[column], ShownChars(text, enough));
    };
    // The header sets the least width: 总长(m) counts 2 + 2 + 3 = 7, so its column is at least 9
    // wide.
    for (std::size_t c = 0; c < kSummaryHeader.size(); ++c)
        measure(c, kSummaryHeader[c]);
    for (const SummaryRow& row : rows) {
        // The names are measured uncut, unlike in CellsOf; the count stops long before
        // kMaxCellChars could matter.
        measure(0, row.project);
        measure(1, row.postNo);
        const float lengths[] = {row.totalLength, row.exposedLength, row.embeddedDepth};
        // A length without text adds nothing, as its cell stays blank.
        for (std::size_t c = 2; c < 5; ++c)
            if (const auto text = gfx::LengthText(lengths[c - 2]))
                measure(c, *text);
    }
    std::array<double, 5> widths{};
    // The cap also absorbs a count that overshot by one: 59 + 2 gives 60, not 61.
    for (std::size_t c = 0; c < widths.size(); ++c)
        widths[c] = std::min(kMaxColumnChars, static_cast<double>(longest[c]) + kMargin);
    return widths;
}

std::string CellText(std::string_view utf8) {
    // No character takes fewer bytes than UTF-16 code units: a valid text of at most
    // kMaxCellChars bytes is kept whole.
    if (utf8.size() <= kMaxCellChars && data::IsUtf8(utf8))
        return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    std::size_t units = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t c = data::NextCodePoint(utf8, at);
        units += c >= 0x10000 ? 2 : 1;
        // Tested before the character is appended, so a pair that does not fit is left out whole:
        // after 32766 units, a two-unit character would make 32768 and the text ends at 32766.
        if (units > kMaxCellChars)
            break;
        data::AppendUtf8(out, c);
    }
    return out;
}

std::u16string Utf16Of(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t c = data::NextCodePoint(utf8, at);
        // Beyond U+FFFF a character becomes a surrogate pair, high half first: U+1F600 less
        // 0x10000 is 0xF600, whose upper bits 0x3D give D83D and lower ten bits 0x200 give DE00.
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// Works on its own copy of the error and changes only the detail, so callers can still tell
// failures apart by code.
data::Error ErrorAt(const std::string& path, data::Error error) {
    error.detail = path + ": " + error.detail;
    return error;
}

data::Error TooManyRows(std::size_t rows, std::size_t most, std::string_view type) {
    return data::Error{data::ErrorCode::DoesNotFit, "行数过多: " + std::to_string(rows) + " 行, " +
                                                        std::string(type) + " 工作表最多 " +
                                                        std::to_string(most) + " 行"};
}

data::Status WriteWorkbookFile(const std::string& path,
                               const data::Result<std::vector<std::uint8_t>>& bytes) {
    // A failed encoding returns here, before ReplaceFileContents is called, so the path is not
    // touched.
    if (!bytes)
        return ErrorAt(path, bytes.error());
    if (auto status = data::ReplaceFileContents(path, *bytes); !status)
        return ErrorAt(path, status.error());
    return data::Ok();
}

} // namespace tarvell::exports

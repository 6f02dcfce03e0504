#include "export/SummaryRows.h"

#include "data/FileNames.h"
#include "data/TextCodec.h"
#include "gfx/FormatText.h"
#include "report/ReportChannel.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>

namespace tarvell::exports {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point of the UTF-8 sequence at `at`, moving `at` past it; a byte that does not
// start a valid sequence is one U+FFFD.
char32_t NextCodePoint(std::string_view s, std::size_t& at) {
    const data::Utf8Sequence next = data::ReadUtf8(s.substr(at));
    at += next.length > 0 ? next.length : 1;
    return next.length > 0 ? next.code : kReplacement;
}

SummaryCell TextCell(std::string_view utf8) {
    return SummaryCell{std::nullopt, CellText(utf8)};
}

SummaryCell LengthCell(float value) {
    const std::optional<std::string> text = gfx::LengthText(value);
    if (!text)
        return SummaryCell{std::nullopt, {}, true};
    double number = 0.0;
    std::from_chars(text->data(), text->data() + text->size(), number);
    return SummaryCell{number, {}};
}

} // namespace

std::optional<SummaryRow> SummaryRowOf(const data::FileData& record) {
    if (record.analysedFlag != 1)
        return std::nullopt;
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
        if (auto row = SummaryRowOf(*scratch))
            out.rows.push_back(std::move(*row));
    }
    return out;
}

std::array<SummaryCell, 5> CellsOf(const SummaryRow& row) {
    return {TextCell(row.project), TextCell(row.postNo), LengthCell(row.totalLength),
            LengthCell(row.exposedLength), LengthCell(row.embeddedDepth)};
}

std::string CellText(std::string_view utf8) {
    const bool ascii = std::all_of(utf8.begin(), utf8.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii && utf8.size() <= kMaxCellChars)
        return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    std::size_t units = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t c = NextCodePoint(utf8, at);
        units += c >= 0x10000 ? 2 : 1;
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
        const char32_t c = NextCodePoint(utf8, at);
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

data::Error ErrorAt(const std::string& path, data::Error error) {
    error.detail = path + ": " + error.detail;
    return error;
}

} // namespace tarvell::exports

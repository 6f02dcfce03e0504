#include "RtfDocument.h"

#include "gfx/FormatText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>

namespace tarvell::reportlib {
namespace {

// Column widths of the summary table in twips; together the printable width.
constexpr std::array<int, 5> kColumnWidths{2638, 1750, 1750, 1750, 1750};
static_assert(kColumnWidths[0] + 4 * kColumnWidths[1] == kPrintableWidth);

constexpr int kTitleSize = 36; // half-points: 18 pt
constexpr int kBodySize = 21;  // 10.5 pt, the usual size of Chinese body text

// PNG bytes read from the spool at a time.
constexpr std::size_t kSpoolChunk = 256 * 1024;
// Text handed to the sink once this much has gathered.
constexpr std::size_t kFlushBytes = 64 * 1024;

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

void AppendUnicode(std::string& out, char16_t unit) {
    // \u takes a signed 16-bit number; the "?" is what readers without Unicode show.
    out += "\\u";
    out += std::to_string(static_cast<std::int16_t>(unit));
    out += '?';
}

void AppendBookmark(std::string& out, std::string_view keyword, std::string_view name) {
    out += "{\\*\\";
    out += keyword;
    out += ' ';
    out += name;
    out += '}';
}

void AppendTableRow(std::string& out, const std::array<std::string, 5>& cells, bool header) {
    out += "\\trowd\\trgaph57\\trleft0\\trqc";
    if (header)
        out += "\\trhdr"; // repeated at the top of every page the table runs onto
    int right = 0;
    for (int width : kColumnWidths) {
        right += width;
        out += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
               "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\clvertalc\\cellx";
        out += std::to_string(right);
    }
    out += '\n';
    for (const std::string& cell : cells) {
        out += "\\pard\\plain\\intbl\\qc\\f0\\fs" + std::to_string(kBodySize);
        out += header ? "\\b " : " ";
        out += cell;
        out += "\\cell\n";
    }
    out += "\\row\n";
}

std::string RtfText(std::u16string_view text) {
    std::string out;
    AppendRtfText(out, text);
    return out;
}

void AppendHeaderRow(std::string& out) {
    AppendTableRow(out,
                   {RtfText(u"编号"), RtfText(u"总长(m)"), RtfText(u"埋深(m)"), RtfText(u"外露(m)"),
                    RtfText(u"波速(m/s)")},
                   true);
}

void AppendSummaryRow(std::string& out, const SummaryRow& row) {
    AppendTableRow(out,
                   {RtfText(row.postNo), FormatLength(row.totalLength),
                    FormatLength(row.embeddedDepth), FormatLength(row.exposedLength),
                    FormatWaveSpeed(row.waveSpeed)},
                   false);
}

// The picture's paragraph up to its data.
void AppendPictureStart(std::string& out, const SpooledPage& page, std::size_t number) {
    const PictureSize shown = FitToPage(page.width, page.height);
    out += "\\pard\\plain\\qc\\pagebb";
    const std::string name = "Page" + std::to_string(number);
    AppendBookmark(out, "bkmkstart", name);
    AppendBookmark(out, "bkmkend", name);
    // \picw and \pich are the bitmap's pixels, the goals its shown size in twips.
    out += "{\\pict\\pngblip\\picw" + std::to_string(page.width) + "\\pich" +
           std::to_string(page.height) + "\\picwgoal" + std::to_string(shown.width) + "\\pichgoal" +
           std::to_string(shown.height) + '\n';
    // The PNG's bytes as they are: a tenth of the text that hex would make of them.
    out += "\\bin" + std::to_string(page.size) + ' ';
}

} // namespace

PictureSize FitToPage(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0)
        return {};
    // double: width × height in twips exceeds 32 bits for large pictures.
    const double byWidth = static_cast<double>(kPrintableWidth) * height / width;
    if (byWidth <= kPictureRoom)
        return {kPrintableWidth, static_cast<int>(std::lround(byWidth))};
    const double byHeight = static_cast<double>(kPictureRoom) * width / height;
    return {static_cast<int>(std::lround(byHeight)), kPictureRoom};
}

void AppendRtfText(std::string& out, std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == u'\t') {
            out += "\\tab ";
        } else if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            AppendUnicode(out, c);
            AppendUnicode(out, text[++i]);
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            AppendUnicode(out, u'\uFFFD');
        } else {
            AppendUnicode(out, c);
        }
    }
}

std::string FormatLength(float metres) {
    return gfx::LengthText(metres).value_or(std::string());
}

std::string FormatWaveSpeed(float metresPerSecond) {
    if (!std::isfinite(metresPerSecond))
        return {};
    return gfx::FixedText(static_cast<double>(metresPerSecond), 0);
}

data::Status WriteRtf(const Document& document, const PageSpool& spool,
                      std::span<const SpooledPage> pages, const RtfSink& sink) {
    std::string out;
    out.reserve(kFlushBytes + 4096);
    // Hands the text gathered so far to the sink once it holds `atLeast` bytes.
    const auto flush = [&](std::size_t atLeast) {
        if (out.empty() || out.size() < atLeast)
            return data::Ok();
        auto status =
            sink(std::span(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()));
        out.clear();
        return status;
    };

    // Code page 936 and a GB2312 font tell Word the text is Chinese; the text itself is all
    // \u escapes, so any reader gets the same characters.
    out += "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1\n"
           "{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\n"
           "\\paperw" +
           std::to_string(kPaperWidth) + "\\paperh" + std::to_string(kPaperHeight) + "\\margl" +
           std::to_string(kMargin) + "\\margr" + std::to_string(kMargin) + "\\margt" +
           std::to_string(kMargin) + "\\margb" + std::to_string(kMargin) + '\n';

    if (!document.title.empty()) {
        out += "\\pard\\plain\\qc\\sa240\\f0\\b\\fs" + std::to_string(kTitleSize) + ' ';
        AppendRtfText(out, document.title);
        out += "\\par\n";
    }

    if (document.summaryMarked)
        AppendBookmark(out, "bkmkstart", "Summary");
    AppendHeaderRow(out);
    for (const SummaryRow& row : document.rows) {
        AppendSummaryRow(out, row);
        if (auto status = flush(kFlushBytes); !status)
            return status;
    }
    // A table ends with a paragraph of its own.
    out += "\\pard\\plain";
    if (document.summaryMarked)
        AppendBookmark(out, "bkmkend", "Summary");
    out += "\\par\n";

    std::vector<std::uint8_t> chunk(pages.empty() ? 0 : kSpoolChunk);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const SpooledPage& page = pages[i];
        AppendPictureStart(out, page, i + 1);
        if (auto status = flush(0); !status)
            return status;
        for (std::size_t at = 0; at < page.size; at += kSpoolChunk) {
            const auto piece = std::span(chunk).first(std::min(kSpoolChunk, page.size - at));
            if (auto read = spool.Read(page.offset + at, piece); !read)
                return read;
            if (auto status = sink(piece); !status)
                return status;
        }
        out += "}\\par\n";
    }
    out += "}\n";
    return flush(0);
}

} // namespace tarvell::reportlib

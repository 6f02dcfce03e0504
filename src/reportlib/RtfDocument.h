#pragma once

#include "data/Result.h"
#include "reportlib/PageSpool.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvell::reportlib {

// One row of the summary table, as received.
struct SummaryRow {
    std::u16string postNo;
    float totalLength = 0.0f;
    float embeddedDepth = 0.0f;
    float exposedLength = 0.0f;
    float waveSpeed = 0.0f;
};

// The text of the document between OpenWord_Tarvell and ColseWord; the pages wait in a
// PageSpool.
struct Document {
    std::u16string title;
    std::vector<SummaryRow> rows;
    bool summaryMarked = false; // BookMarks_Tarvell was called
};

// A4 in twips (1/1440 inch) and the margin on every side, 2 cm.
constexpr int kPaperWidth = 11906;
constexpr int kPaperHeight = 16838;
constexpr int kMargin = 1134;
constexpr int kPrintableWidth = kPaperWidth - 2 * kMargin;
// Room for the picture's paragraph below the top margin; what is left stays free for the
// paragraph mark after it, so a picture never pushes an empty line onto a page of its own.
constexpr int kPictureRoom = kPaperHeight - 2 * kMargin - 600;

// Shown size of a picture in twips.
struct PictureSize {
    int width = 0;
    int height = 0;
};

// A picture of width × height pixels scaled to the printable width, or smaller where its
// height would not fit on the page; the aspect ratio is kept.
PictureSize FitToPage(std::int32_t width, std::int32_t height);

// Text as RTF: `\`, `{` and `}` escaped, ASCII as it is, everything else as \uN? with N the
// signed 16-bit code unit (characters beyond the BMP as their surrogate pair). A tab becomes
// \tab, other control characters a space, a lone surrogate U+FFFD.
void AppendRtfText(std::string& out, std::u16string_view text);

// Three decimals for lengths and none for the wave speed, whatever the process locale
// (gfx::FixedText); an empty cell for a length that was not measured or a speed that is no
// number.
std::string FormatLength(float metres);
std::string FormatWaveSpeed(float metresPerSecond);

// Takes the document's text piece by piece, in order.
using RtfSink = std::function<data::Status(std::span<const std::uint8_t>)>;

// The whole document as RTF: title, summary table, one page picture per page, the pictures'
// PNG bytes binary (\binN) as read from `spool` a piece at a time, so the text is never held
// whole. Stops at the
// first failure of the spool or the sink and returns it.
data::Status WriteRtf(const Document& document, const PageSpool& spool,
                      std::span<const SpooledPage> pages, const RtfSink& sink);

} // namespace tarvell::reportlib

#pragma once

#include "reportlib/PagePng.h"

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

// The document between OpenWord_Tarvell and ColseWord.
struct Document {
    std::u16string title;
    std::vector<SummaryRow> rows;
    bool summaryMarked = false; // BookMarks_Tarvell was called
    std::vector<PagePicture> pages;
    int missingPages = 0;       // pages that could not be taken
    std::string missingReasons; // why, "; " between pages, as far as memory allowed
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

// "%.3f" for lengths and "%.0f" for the wave speed, whatever the process locale.
std::string FormatLength(float metres);
std::string FormatWaveSpeed(float metresPerSecond);

// The whole document as RTF: title, summary table, one page picture per page. The pages' PNG
// bytes are released as they are written, so the document and its text are not both held.
std::string WriteRtf(Document document);

} // namespace tarvell::reportlib

#pragma once

#include "data/FileData.h"
#include "gfx/Surface.h"

#include <array>
#include <cstddef>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvell::report {

// The files a report draws: names in one folder, in report order.
struct ReportSource {
    std::string folder;             // local path, without the trailing separator
    std::vector<std::string> files; // names as the folder listing gave them
    std::string codePage = data::kDefaultCodePage;
};

// Which marker lines the last waveform panel drew; the length bars need them.
struct MarkerFlags {
    bool top = false;
    bool exposed = false;
    bool bottom = false;
};

// Loads entry `index` (from 0) of the source into `record`; all or nothing, as LoadFromFile.
data::Status LoadReportFile(const ReportSource& source, std::size_t index, data::FileData& record);

// A file of a report job as its pages draw it: read once and its report channel smoothed into
// filteredSamples, before any page is painted.
struct PreparedFile {
    std::string name;                             // as the source lists it
    std::unique_ptr<const data::FileData> record; // null when the file cannot be read
    data::Error error;                            // why, when record is null
    int channel = 0;                              // ReportChannel(*record)
};
using PreparedReport = std::vector<PreparedFile>;

// The files among `files`, entries `first`.. of their list, that could not be read, appended to
// `skipped` in order.
void AppendSkipped(std::span<const PreparedFile> files, std::size_t first,
                   std::vector<data::SkippedFile>& skipped);

// Entry `index` of the source, prepared.
PreparedFile PrepareFile(const ReportSource& source, std::size_t index);

// A file already read (ReadPtImage), parsed and prepared as PrepareFile prepares it; the record
// is null when the image does not parse.
PreparedFile PrepareImage(std::string name, std::span<const std::uint8_t> image,
                          const std::string& codePage);

// Up to `count` entries of the source from `first`, prepared in order.
PreparedReport PrepareReport(const ReportSource& source, std::size_t first = 0,
                             std::size_t count = std::numeric_limits<std::size_t>::max());

// The header table font of a block: by render mode, the surface's dpi and reports per page.
gfx::Font BlockFont(int mode, int dpiY, int perPage);

// The four rows of label, value, label, value of a block's header table.
using HeaderTexts = std::array<std::array<std::string, 4>, 4>;
HeaderTexts BlockTexts(const data::FileData& record, int channel);

// Page `pageIndex` (from 0) of the prepared files at `perPage` blocks a page, in print sizes:
// the title of the page's first file above a line, then the blocks in two columns; a file that
// cannot be read gets a slot that says so. Reads the files as prepared, nothing else.
void DrawReportPage(gfx::Surface& s, std::span<const PreparedFile> files, int perPage,
                    int pageIndex);

// One page of batch pictures and the Word report: up to `perPage` blocks of the prepared files
// on a 2080 x 2950 surface in picture sizes, no title.
void DrawPicturePage(gfx::Surface& s, std::span<const PreparedFile> files, int perPage,
                     int pageIndex);

// The same for one page of a source: its files prepared, drawn, and the last readable one
// left in `record`.
void DrawReportPage(gfx::Surface& s, const ReportSource& source, int perPage, int pageIndex,
                    data::FileData& record);
void DrawPicturePage(gfx::Surface& s, const ReportSource& source, int perPage, int pageIndex,
                     data::FileData& record);

// The block of `record` in `rect`: frame, header table, waveform panel of `channel`.
// `channel` is used as given; callers pass ReportChannel(record).
void DrawReportBlock(gfx::Surface& s, const gfx::Rect& rect, data::FileData& record, int channel,
                     int mode, int perPage);

// The grid and texts of a header table, in the current font: the first four of `rows` equal
// rows of `rect`, each a label cell of 1/6 of the width, a value cell (indented by a quarter of
// "字体长度") to the middle, and the same again in the right half.
void DrawHeaderTable(gfx::Surface& s, const gfx::Rect& rect, int rows, const HeaderTexts& texts);

// The slot of a listed file that cannot be read: the frame, its name and "无法读取文件".
void DrawUnreadableBlock(gfx::Surface& s, const gfx::Rect& rect, std::string_view name, int mode,
                         int perPage);

// The waveform panel of `channel` in `rect`: midline, smoothed curve, ticks, labels, marker
// lines and length bars. Writes the smoothed samples into record.filteredSamples[channel].
MarkerFlags DrawReportWave(gfx::Surface& s, const gfx::Rect& rect, data::FileData& record,
                           int channel, int mode);

// The embedded bar (exposed to bottom) and over it the total bar (top to bottom), for the
// markers the panel drew.
void DrawLengthBars(gfx::Surface& s, const gfx::Rect& rect, const data::FileData& record,
                    int channel, const MarkerFlags& flags);

} // namespace tarvell::report

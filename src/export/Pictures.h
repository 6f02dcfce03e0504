#pragma once

#include "data/FileData.h"
#include "data/Result.h"
#include "gfx/PageCanvas.h"
#include "gfx/Surface.h"
#include "report/ReportRenderer.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvell::exports {

// The one picture's size for a report view whose client area is `clientArea`: W − 2·(W / 4)
// wide (about half the view), H high.
gfx::Size OnePictureSize(gfx::Size clientArea);

// The one picture of `record` on a surface of OnePictureSize: white, a frame inset by 1/20 of
// the width and 1/10 of the height, the report title above it, the header table in the top
// four of ten rows and the waveform panel of ReportChannel(record) below, in picture sizes.
// Writes the smoothed samples of that channel into the record, as every waveform panel does.
void DrawOnePicture(gfx::Surface& s, data::FileData& record);

// Where the one picture of the measurement file `ptPath` goes: beside it, its name's final
// ".pt" (any letter case) replaced by ".bmp"; a name without that extension gets ".bmp"
// appended, so the picture never replaces the file itself.
std::string PicturePath(const std::string& ptPath);

// The file of batch page `page` (from 0): "0.bmp", "1.bmp", ...
std::string PageFileName(int page);

// Where a batch stopped early: the page whose file could not be written and why.
struct BatchFailure {
    int page = 0;
    std::string path;
    data::Error error;
};

// What a batch did: page files 0 .. written - 1 are in place.
struct BatchOutcome {
    int pages = 0;   // pages the selection takes
    int written = 0; // page files written
    bool cancelled = false;
    std::optional<BatchFailure> failure;
    // The files of the pages drawn that could not be read, in order; they got a slot saying so.
    std::vector<data::SkippedFile> skipped;

    bool Complete() const { return written == pages; }
};

// Called after each page file is written with the pages done so far and the total; false stops
// the batch before the next page.
using BatchProgress = std::function<bool(int done, int total)>;

// Batch pictures: the files of `source`, `perPage` blocks (4, 6, ..., 16) a page in picture
// sizes, each page drawn on `canvas`, written as PageFileName(p) in `outFolder` (an older file
// of that name is replaced, a symbolic link there refused with data::kRefusedLink) and freed
// before the next. Every file is drawn, analysed or not,
// through one record of the batch's own; a file that cannot be read gets a slot that says so.
// Stops at the first page that cannot be written.
BatchOutcome WriteBatchPictures(const report::ReportSource& source, int perPage,
                                const std::string& outFolder, gfx::PageCanvas& canvas,
                                const BatchProgress& progress = {});

} // namespace tarvell::exports

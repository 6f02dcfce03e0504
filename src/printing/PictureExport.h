#pragma once

#include "data/FileData.h"
#include "data/Result.h"
#include "export/Pictures.h"
#include "report/ReportRenderer.h"

#include <QString>

#include <string>

namespace tarvell::printing {

// The one picture of `record` for a report view of `clientArea`, written to `path` (a symbolic
// link there followed or refused as `links` says); CannotCreate (naming the path) when it
// cannot be.
data::Status WriteOnePicture(data::FileData& record, gfx::Size clientArea, const std::string& path,
                             int screenHeight, data::LinkPolicy links = data::LinkPolicy::Follow);

// One picture: the measurement file `ptPath` loaded into a record of its own, drawn for a
// report view of `clientArea` and written beside the file as exports::PicturePath, a name the
// program makes: a symbolic link there is refused (data::kRefusedLink) and left as it is. The
// caller first makes sure that name is none of its inputs (exports::FindReplacedInput). The
// path written ("图片已保存至%s"), or why not: CannotRead when the file cannot be loaded,
// CannotCreate (naming the picture's path) when the picture cannot be written.
data::Result<QString> SaveOnePicture(const QString& ptPath, gfx::Size clientArea,
                                     const std::string& codePage, int screenHeight);

// Batch pictures: the pages of `source` at `perPage` blocks as 0.bmp, 1.bmp, ... in
// `outFolder` ("批量图片已保存至%s" with the folder and "/*.bmp" when complete).
exports::BatchOutcome SaveBatchPictures(const report::ReportSource& source, int perPage,
                                        const QString& outFolder, int screenHeight,
                                        const exports::BatchProgress& progress = {});

} // namespace tarvell::printing

/*
 * Draws report pictures off screen and stores them as BMP files. For a single picture,
 * SaveOnePicture loads a record and passes it to WriteOnePicture, which draws it on a canvas and
 * writes the pixels; the first failure ends the work and is returned. SaveBatchPictures hands one
 * canvas to the exports code for the whole batch.
 */
#include "printing/PictureExport.h"

#include "data/TextCodec.h"
#include "gfx/BmpWriter.h"
#include "gfxqt/ImageCanvas.h"
#include "qtcommon/LocalPath.h"

#include <memory>

namespace tarvell::printing {

using qtcommon::LocalPath;

data::Status WriteOnePicture(data::FileData& record, gfx::Size clientArea, const std::string& path,
                             int screenHeight, data::LinkPolicy links) {
    const gfx::Size size = exports::OnePictureSize(clientArea);
    // Checked before anything is drawn or written, so a file already at `path` stays as it was.
    if (size.width <= 0 || size.height <= 0)
        return data::Error{data::ErrorCode::CannotCreate, path + ": the view has no area"};
    gfx::ImageCanvas canvas(screenHeight);
    exports::DrawOnePicture(canvas.Begin(size), record);
    // The status is held rather than returned at once, so that End follows Begin even when writing
    // fails.
    const data::Status written = gfx::WriteBmp(path, canvas.Pixels(), 0, links);
    canvas.End();
    return written;
}

data::Result<QString> SaveOnePicture(const QString& ptPath, gfx::Size clientArea,
                                     const std::string& codePage, int screenHeight) {
    const std::string file = LocalPath(ptPath);
    const std::string picture = exports::PicturePath(file);
    const auto record = std::make_unique<data::FileData>();
    if (auto loaded = record->LoadFromFile(file, codePage); !loaded)
        return loaded.error();
    // Refuse has to be passed here, as the default would follow a link.
    if (auto written =
            WriteOnePicture(*record, clientArea, picture, screenHeight, data::LinkPolicy::Refuse);
        !written)
        return written.error();
    // The path is in the local file name encoding, so fromStdString, which expects UTF-8, could
    // garble it.
    return QString::fromStdU16String(data::LocalNameToUtf16(picture));
}

exports::BatchOutcome SaveBatchPictures(const report::ReportSource& source, int perPage,
                                        const QString& outFolder, int screenHeight,
                                        const exports::BatchProgress& progress) {
    gfx::ImageCanvas canvas(screenHeight);
    return exports::WriteBatchPictures(source, perPage, LocalPath(outFolder), canvas, progress);
}

} // namespace tarvell::printing

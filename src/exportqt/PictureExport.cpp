/*
 * Draws picture pages onto an ImageCanvas and saves them as BMP files. For one picture, the record
 * is loaded, drawn and written in turn, and the first failure is returned as the error. A batch
 * hands its canvas to exports::WriteBatchPictures, which gets paths in the same local encoding.
 */
#include "exportqt/PictureExport.h"

#include "exportqt/ImageCanvas.h"
#include "gfx/BmpWriter.h"

#include <QFile>

#include <memory>

namespace tarvell::exportqt {

namespace {

std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace

data::Result<QString> SaveOnePicture(const QString& ptPath, gfx::Size clientArea,
                                     const std::string& codePage, int screenHeight) {
    const std::string file = LocalPath(ptPath);
    const std::string picture = exports::PicturePath(file);
    const gfx::Size size = exports::OnePictureSize(clientArea);
    // Checked before the record is loaded, so a view without area costs no file read and leaves an
    // existing picture alone.
    if (size.width <= 0 || size.height <= 0)
        return data::Error{data::ErrorCode::CannotCreate, picture + ": the view has no area"};
    const auto record = std::make_unique<data::FileData>();
    if (auto loaded = record->LoadFromFile(file, codePage); !loaded)
        return loaded.error();

    ImageCanvas canvas(screenHeight);
    exports::DrawOnePicture(canvas.Begin(size), *record);
    const data::Status written = gfx::WriteBmp(picture, canvas.Pixels());
    // The canvas's pixels are valid until End, so the page is freed after the write, and on a
    // failed write too.
    canvas.End();
    if (!written)
        return written.error();
    return QFile::decodeName(QByteArray::fromStdString(picture));
}

exports::BatchOutcome SaveBatchPictures(const report::ReportSource& source, int perPage,
                                        const QString& outFolder, int screenHeight,
                                        const exports::BatchProgress& progress) {
    ImageCanvas canvas(screenHeight);
    return exports::WriteBatchPictures(source, perPage, LocalPath(outFolder), canvas, progress);
}

} // namespace tarvell::exportqt

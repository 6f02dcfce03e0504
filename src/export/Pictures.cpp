#include "export/Pictures.h"

#include "data/FileNames.h"
#include "gfx/BmpWriter.h"
#include "gfx/TextFit.h"
#include "report/ReportChannel.h"
#include "report/ReportLayout.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string_view>

namespace tarvell::exports {

namespace {

constexpr const char* kFace = "黑体";
constexpr int kTitleTenths = 150;
constexpr int kTableTenths = 100;
constexpr int kTableRows = 10; // the header takes the top four, the waveform the other six

} // namespace

gfx::Size OnePictureSize(gfx::Size clientArea) {
    return {clientArea.width - 2 * (clientArea.width / 4), clientArea.height};
}

void DrawOnePicture(gfx::Surface& s, data::FileData& record) {
    const gfx::Size size = s.GetSize();
    const int w = size.width;
    const int h = size.height;
    s.FillSolidRect({0, 0, w, h}, gfx::kWhite);
    const gfx::Rect frame{w / 20, h / 10, w - w / 20, h - h / 10};
    s.Rectangle(frame, gfx::Brush::Hollow);
    const int channel = report::ReportChannel(record);

    const gfx::Font previous = s.GetFont();
    s.SetFont({kTitleTenths, kFace});
    // Centred on 0..right rather than on the frame, as the pictures have always been; a long
    // title shrinks, then is cut, at the picture's sides.
    gfx::DrawTextInBox(
        s, record.reportInfo.title, {0, 0, w, frame.top - 10}, [&](gfx::Size extent) {
            return gfx::Point{(frame.right - extent.width) / 2, frame.top - extent.height - 10};
        });

    s.SetFont({kTableTenths, kFace});
    s.SetBkTransparent(true);
    report::DrawHeaderTable(s, frame, kTableRows, report::BlockTexts(record, channel));
    const int fh = frame.Height();
    report::DrawReportWave(s,
                           {frame.left, frame.top + 4 * fh / kTableRows, frame.right, frame.bottom},
                           record, channel, report::kPictureMode);
    s.SetFont(previous);
}

std::string PicturePath(const std::string& ptPath) {
    const std::size_t nameStart = ptPath.find_last_of('/') + 1; // 0 when there is no folder
    if (data::HasPtExtension(std::string_view(ptPath).substr(nameStart)))
        return ptPath.substr(0, ptPath.size() - 3) + ".bmp";
    return ptPath + ".bmp";
}

std::string PageFileName(int page) {
    return std::to_string(page) + ".bmp";
}

BatchOutcome WriteBatchPictures(const report::ReportSource& source, int perPage,
                                const std::string& outFolder, gfx::PageCanvas& canvas,
                                const BatchProgress& progress) {
    BatchOutcome outcome;
    outcome.pages = report::PageCount(source.files.size(), perPage);
    // The batch's own records, each file read once, a page's worth at a time so that a large
    // batch holds no more: the open file's record stays as it is.
    const auto blocks = static_cast<std::size_t>(std::max(perPage, 0));
    for (int p = 0; p < outcome.pages; ++p) {
        const std::string path = (std::filesystem::path(outFolder) / PageFileName(p)).string();
        const std::size_t first = static_cast<std::size_t>(p) * blocks;
        const report::PreparedReport files = report::PrepareReport(source, first, blocks);
        report::AppendSkipped(files, first, outcome.skipped);
        gfx::Surface& s = canvas.Begin({report::kPicturePageWidth, report::kPicturePageHeight});
        report::DrawPicturePage(s, files, perPage, 0);
        // The page names are the program's own: a symbolic link planted at one is refused.
        const data::Status written =
            gfx::WriteBmp(path, canvas.Pixels(), 0, data::LinkPolicy::Refuse);
        canvas.End();
        if (!written) {
            outcome.failure = BatchFailure{p, path, written.error()};
            break;
        }
        ++outcome.written;
        const bool goOn = !progress || progress(outcome.written, outcome.pages);
        if (!goOn && outcome.written < outcome.pages) {
            outcome.cancelled = true;
            break;
        }
    }
    return outcome;
}

} // namespace tarvell::exports

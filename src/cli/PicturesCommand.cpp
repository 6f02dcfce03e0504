/*
 * Draws the report blocks of many files onto numbered page bitmaps in one folder. RunPictures
 * works out every page name before drawing, so that clashes with inputs, a bad folder and unusable
 * page names are all found while nothing has been written. The drawing itself is one call to
 * WriteBatchPictures, whose outcome carries the skipped files, the number of pages written and a
 * possible failure.
 */
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/GuiSupport.h"
#include "cli/ReportFiles.h"

#include "data/SystemReason.h"
#include "export/Pictures.h"
#include "export/ReplacedInput.h"
#include "gfxqt/ImageCanvas.h"
#include "report/ReportLayout.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace tarvell::cli {

namespace {

constexpr std::string_view kHelp =
    R"(Usage: tarvell-cli pictures [--per-page N] [--code-page CP] -o DIR FILE...

Draws the report blocks of the files, in the order given, N to a page of 2080 x 2950 pixels
in two columns, as the program's batch pictures do, and saves each page as a 24-bit BMP in
DIR: 0.bmp, 1.bmp, ... Older files of these names are replaced; a symbolic link at one of
them is refused and left as it is, before any page is written. The files must be in one
folder; a file that cannot be read is reported and its slot says so.

  --per-page N   tests per page: 4, 6, 8, 10 (default), 12, 14 or 16
  --code-page CP legacy code page of the report lines in the files (default GB18030)
  -o DIR         the folder the pages go to (it must exist); no page may replace a file given
)";

} // namespace

int RunPictures(Args args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (const auto problem = ParseArgs(args, kReportPageOptions, parsed))
        return UsageError(err, "pictures", *problem);
    if (parsed.help) {
        out << kHelp;
        return kExitOk;
    }
    const std::string folder = OutputOf(parsed);
    if (folder.empty())
        return UsageError(err, "pictures", "需要 -o DIR");
    int perPage = 10;
    if (const auto problem = PerPageOf(parsed, perPage))
        return UsageError(err, "pictures", *problem);
    // ReportSourceOf also refuses an empty file list, so there is no separate check for it here.
    report::ReportSource source;
    if (const auto problem = ReportSourceOf(parsed, source))
        return UsageError(err, "pictures", *problem);
    const int pages = report::PageCount(source.files.size(), perPage);
    const std::vector<std::string> pagePaths = exports::BatchPagePaths(folder, pages);
    // The result holds two indexes, one into pagePaths and one into the operands, which is how the
    // message can name both the page and the file it would replace.
    if (const auto replaced = exports::FindReplacedInput(pagePaths, parsed.operands))
        return UsageError(err, "pictures",
                          "页面 " + pagePaths[replaced->output] + " 将覆盖输入文件 " +
                              parsed.operands[replaced->input]);
    // stat follows symbolic links, so a link that leads to a folder is accepted as the folder.
    struct stat st {};
    const bool found = ::stat(folder.c_str(), &st) == 0;
    if (!found || !S_ISDIR(st.st_mode)) {
        // errno means something only when stat failed. When the name exists but is no folder, stat
        // succeeded, and ENOTDIR supplies the reason instead.
        const std::string why = tarvell::data::SystemReason(found ? ENOTDIR : errno);
        ReportFailure(err, folder, {data::ErrorCode::CannotCreate, why}, false);
        return kExitFailed;
    }
    // The page names are the command's own: a symbolic link at one is refused.
    for (const std::string& page : pagePaths)
        if (!OutputUsable(err, page, data::LinkPolicy::Refuse))
            return kExitFailed;

    // Set up before the canvas and, as locals are destroyed in reverse order, released after it.
    const auto app = EnsureApplication();
    gfx::ImageCanvas canvas(kHeadlessScreenHeight);
    // Unreadable files do not make this a failure; they come back in outcome.skipped. source.files
    // was filled one for one from the operands, so both lists share the same order.
    const exports::BatchOutcome outcome =
        exports::WriteBatchPictures(source, perPage, folder, canvas);
    // Files that cannot be read still get their slot on the page; say which they are.
    const int status = ReportSkipped(err, outcome.skipped, parsed.operands);
    // A write failure outranks the status from skipped files. Pages finished before it are counted
    // for the user: with 5 pages and a failure after 2, the message gives 5 and 2.
    if (outcome.failure) {
        ReportWriteFailure(err, outcome.failure->error);
        err << "tarvell-cli: " << pages << " 页中已写入 " << outcome.written << " 页\n";
        return kExitFailed;
    }
    out << "批量图片已保存至" << (std::filesystem::path(folder) / "*.bmp").string() << "（共 "
        << pages << " 页）\n";
    // The pages are complete here, but the code still reflects any files that were skipped.
    return status;
}

} // namespace tarvell::cli

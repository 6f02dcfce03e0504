/*
 * Turns the command's operands into a Word report. A WordJob is filled step by step from the
 * arguments, the report library is loaded, and RunWordReport lays the pages out on an image canvas
 * with that library's calls. The checks on the arguments and the output path come first, so a
 * wrong call ends before the library is loaded or the report run starts.
 */
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/GuiSupport.h"
#include "cli/ReportFiles.h"

#include "export/WordReport.h"
#include "gfxqt/ImageCanvas.h"

#include <ostream>

namespace tarvell::cli {

namespace {

constexpr std::string_view kHelp =
    R"(Usage: tarvell-cli word [--per-page N] [--code-page CP] -o OUT.doc FILE...

Writes the Word report of the files, as the program does, through the report library
libFerrox.so in lib/tarvell beside the program's folder: the title of the last file, a
summary table of the analysed files (post, total length, depth, exposed length, wave speed) and
their report blocks, N to a page, as page pictures. Files not analysed are left out. The
files must be in one folder.

  --per-page N   tests per page: 4, 6, 8, 10 (default), 12, 14 or 16
  --code-page CP legacy code page of the report lines in the files (default GB18030)
  -o OUT.doc     the document to write (RTF, which Word, WPS and LibreOffice open)
)";

} // namespace

int RunWord(Args args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (const auto problem = ParseArgs(args, kReportPageOptions, parsed))
        return UsageError(err, "word", *problem);
    if (parsed.help) {
        out << kHelp;
        return kExitOk;
    }
    const std::string output = OutputOf(parsed);
    if (output.empty())
        return UsageError(err, "word", "需要 -o OUT.doc");
    exports::WordJob job;
    if (const auto problem = PerPageOf(parsed, job.perPage))
        return UsageError(err, "word", *problem);
    if (const auto problem = ReportSourceOf(parsed, job.selection))
        return UsageError(err, "word", *problem);
    // Runs ahead of OutputUsable and the report, so an output path that is a link to one of the
    // operands is refused before the document is written over it.
    if (const auto input = InputReplacedBy(output, parsed.operands))
        return UsageError(err, "word", "输出将覆盖输入文件 " + *input);
    if (!OutputUsable(err, output))
        return kExitFailed;
    job.outputPath = output;

    const std::string libraryPath = exports::ReportLibraryPath(exports::ExecutablePath());
    const auto library = exports::ReportLibrary::Load(libraryPath);
    if (!library) {
        err << "tarvell-cli: " << libraryPath << ": "
            << (library.error().code == data::ErrorCode::BadFormat ? "缺少入口函数 " : "无法加载: ")
            << library.error().detail << '\n';
        return kExitFailed;
    }
    // Qt needs its application object before text can be drawn, so this precedes the canvas.
    const auto app = EnsureApplication();
    gfx::ImageCanvas canvas(kHeadlessScreenHeight);
    const exports::WordOutcome outcome = exports::RunWordReport(job, library->Calls(), canvas);
    // Done before the check of the written result, so left-out files are reported even when the
    // document fails; this status becomes the exit code only once the document is written.
    const int status = ReportSkipped(err, outcome.skipped, parsed.operands);
    if (!outcome.written) {
        ReportWriteFailure(
            err, {data::ErrorCode::CannotCreate, output + ": " + outcome.written.error().detail});
        return kExitFailed;
    }
    out << "Word文档已保存至" << output << "（" << outcome.rows << " 行，" << outcome.pages
        << " 页）\n";
    return status;
}

} // namespace tarvell::cli

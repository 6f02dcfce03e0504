/*
 * Prints the report pages of many files into one PDF. RunReport checks the arguments and the
 * output name, opens a SafeFileWriter, and lets QPainter draw through QPdfWriter and
 * SafeFileDevice into it. The output is put in place only by the Commit at the end, after the PDF
 * objects have been destroyed. Files that could not be read change the exit status but do not stop
 * the report.
 */
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/GuiSupport.h"
#include "cli/ReportFiles.h"

#include "data/SafeFile.h"
#include "printing/ReportPrinter.h"
#include "report/ReportLayout.h"

#include <QIODevice>
#include <QMarginsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <ostream>

namespace tarvell::cli {

namespace {

constexpr std::string_view kHelp =
    R"(Usage: tarvell-cli report [--per-page N] [--code-page CP] -o OUT.pdf FILE...

Renders the report pages of the files, in the order given, into an A4 PDF at 600 dpi, exactly
as the program prints them: N tests a page in two columns, each with its metadata table and the
waveform of its channel with markers and length bars. The files must be in one folder.

  --per-page N   tests per page: 4, 6, 8, 10 (default), 12, 14 or 16
  --code-page CP legacy code page of the report lines in the files (default GB18030)
  -o OUT.pdf     the PDF to write; replaced as a whole, never one of the files
)";

// The PDF goes through a SafeFileWriter as every other output does: the name stays the bytes
// it was given, and what is not a regular file is never replaced.
class SafeFileDevice : public QIODevice {
public:
    // Opens itself at once, since QPdfWriter needs a device it can write to. The writer is only
    // referenced, so it must outlive this device, and committing stays the caller's task.
    explicit SafeFileDevice(data::SafeFileWriter& file) : file_(file) {
        open(QIODevice::WriteOnly);
    }

protected:
    // QIODevice declares this pure virtual, so it must exist; the device is write-only and answers
    // each read with an error.
    qint64 readData(char*, qint64) override { return -1; }
    // All or nothing: reports the full size or -1, never a partial count.
    qint64 writeData(const char* bytes, qint64 size) override {
        const auto written = file_.Write(
            {reinterpret_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(size)});
        return written ? size : -1; // the writer keeps the reason for Commit
    }

private:
    data::SafeFileWriter& file_;
};

} // namespace

int RunReport(Args args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (const auto problem = ParseArgs(args, kReportPageOptions, parsed))
        return UsageError(err, "report", *problem);
    if (parsed.help) {
        out << kHelp;
        return kExitOk;
    }
    if (parsed.operands.empty())
        return UsageError(err, "report", "至少需要一个文件");
    const std::string output = OutputOf(parsed);
    if (output.empty())
        return UsageError(err, "report", "需要 -o OUT.pdf");
    int perPage = 10;
    if (const auto problem = PerPageOf(parsed, perPage))
        return UsageError(err, "report", *problem);
    report::ReportSource source;
    if (const auto problem = ReportSourceOf(parsed, source))
        return UsageError(err, "report", *problem);
    // Must come before the output is opened, so that naming an input as the output is refused as a
    // usage error with the input intact.
    if (const auto input = InputReplacedBy(output, parsed.operands))
        return UsageError(err, "report", "输出将覆盖输入文件 " + *input);
    if (!OutputUsable(err, output))
        return kExitFailed;

    const auto app = EnsureApplication();
    auto file = data::SafeFileWriter::Open(output);
    if (!file) {
        ReportFailure(err, output, file.error(), false);
        return kExitFailed;
    }
    const int pages = report::PageCount(source.files.size(), perPage);
    // Declared outside the block below because the list of skipped files is needed after the
    // painter and the PDF writer are gone.
    printing::DrawnPages drawn;
    {
        // The block sets the lifetime. At its end the painter, the PDF writer and the device are
        // destroyed in that order, and the closing parts of the PDF still pass through the device
        // into file. Committing inside the block would store an unfinished PDF.
        SafeFileDevice device(*file);
        QPdfWriter pdf(&device);
        pdf.setCreator(QStringLiteral("Tarvell"));
        pdf.setResolution(600);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        // No margins, so the layout has the whole A4 sheet to place its blocks on.
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&pdf);
        drawn = printing::DrawReportPages(painter, pdf, source, perPage, 1, pages,
                                          kHeadlessScreenHeight);
    }
    // Files that cannot be read still get their slot on the page; say which they are.
    const int status = ReportSkipped(err, drawn.skipped, parsed.operands);
    // Write errors during drawing surface here: the device could only pass -1 to Qt, while the
    // writer kept the reason. A failure here overrides the status from skipped files.
    if (const auto written = file->Commit(); !written) {
        ReportFailure(err, output, written.error(), false);
        return kExitFailed;
    }
    out << "报告已保存至" << output << "（共 " << pages << " 页）\n";
    return status;
}

} // namespace tarvell::cli

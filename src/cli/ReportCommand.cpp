#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/GuiSupport.h"
#include "cli/ReportFiles.h"

#include "printing/ReportPrinter.h"
#include "report/ReportLayout.h"

#include <QMarginsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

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
        return UsageError(err, "report", "at least one file is needed");
    const std::string output = OutputOf(parsed);
    if (output.empty())
        return UsageError(err, "report", "-o OUT.pdf is needed");
    int perPage = 10;
    if (const auto problem = PerPageOf(parsed, perPage))
        return UsageError(err, "report", *problem);
    report::ReportSource source;
    if (const auto problem = ReportSourceOf(parsed, source))
        return UsageError(err, "report", *problem);
    if (const auto input = InputReplacedBy(output, parsed.operands))
        return UsageError(err, "report", "the output would replace " + *input);

    // Files that cannot be read still get their slot on the page; say which they are.
    const int status = ReportUnreadableFiles(source, parsed.operands, err);

    const auto app = EnsureApplication();
    QSaveFile file(QString::fromLocal8Bit(output));
    if (!file.open(QIODevice::WriteOnly)) {
        ReportFailure(err, output,
                      {data::ErrorCode::CannotCreate, file.errorString().toStdString()}, false);
        return kExitFailed;
    }
    const int pages = report::PageCount(source.files.size(), perPage);
    {
        QPdfWriter pdf(&file);
        pdf.setCreator(QStringLiteral("Tarvell"));
        pdf.setResolution(600);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&pdf);
        printing::DrawReportPages(painter, pdf, source, perPage, 1, pages, kHeadlessScreenHeight);
    }
    if (!file.commit()) {
        ReportFailure(err, output,
                      {data::ErrorCode::CannotCreate, file.errorString().toStdString()}, false);
        return kExitFailed;
    }
    out << pages << (pages == 1 ? " page" : " pages") << " written to " << output << '\n';
    return status;
}

} // namespace tarvell::cli

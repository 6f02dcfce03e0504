/*
 * Turns a file selection into printed or previewed report pages. StartPrint sets up the printer,
 * asks for range and destination, refuses an output file that is one of the inputs, then reads and
 * draws one page's files at a time. StartPreview reads all the files first and lets the preview
 * redraw from them. Both paths end in DrawPages, which lays each page out on a surface over the
 * painter. Dialogs and progress come in as hooks from the context.
 */
#include "printing/ReportPrinter.h"

#include "data/TextCodec.h"
#include "export/ReplacedInput.h"
#include "printing/ReportPreviewDlg.h"
#include "qtcommon/LocalPath.h"
#include "report/ReportLayout.h"

#include "gfxqt/QtSurface.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

#include <algorithm>
#include <memory>

namespace tarvell::printing {

namespace {

constexpr int kPrintDpi = 600;

bool RunPrintDialog(QPrinter& printer, int pages, QWidget* owner) {
    QPrintDialog dialog(&printer, owner);
    dialog.setWindowTitle(QStringLiteral("打印"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setMinMax(1, pages);
    dialog.setFromTo(1, pages);
    return dialog.exec() == QDialog::Accepted;
}

// A job of one page gets an empty function, so callers test it before calling. Otherwise the
// returned function shares ownership of the dialog, which lives until the last copy of the
// function is gone.
PageProgress ProgressDialog(int pages, QWidget* owner) {
    if (pages < 2)
        return {};
    auto dialog = std::make_shared<QProgressDialog>(QStringLiteral("正在打印报告…"),
                                                    QStringLiteral("取消"), 0, pages, owner);
    dialog->setWindowTitle(QStringLiteral("打印"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(300);
    return [dialog](int done, int total) {
        dialog->setLabelText(QStringLiteral("正在打印第 %1 页，共 %2 页").arg(done).arg(total));
        // For a window-modal dialog setValue also processes events, which lets a click on cancel
        // arrive while pages are being drawn; wasCanceled is therefore asked after it.
        dialog->setValue(done);
        return !dialog->wasCanceled();
    };
}

// The range the print dialog chose, within 1..pages.
std::pair<int, int> ChosenRange(const QPrinter& printer, int pages) {
    // A fromPage of 0 means that no range was set, so the whole job is taken.
    if (printer.printRange() != QPrinter::PageRange || printer.fromPage() <= 0)
        return {1, pages};
    // Needs pages to be at least 1, which StartPrint has checked. The end is clamped from first
    // upwards, so the range always holds a page: with 5 pages, 4 to 9 becomes 4 to 5.
    const int first = std::clamp(printer.fromPage(), 1, pages);
    const int last = std::clamp(printer.toPage() > 0 ? printer.toPage() : pages, first, pages);
    return {first, last};
}

// The file the print dialog chose to print to (local path); empty for a printer.
std::string OutputFileOf(const QPrinter& printer) {
    const QString name = printer.outputFileName();
    return name.isEmpty() ? std::string() : qtcommon::LocalPath(name);
}

// Pages `first`..`last` of a job whose prepared `files` start with those of page `base`.
int DrawPages(QPainter& painter, QPagedPaintDevice& device,
              std::span<const report::PreparedFile> files, int base, int perPage, int first,
              int last, std::optional<int> screenHeight, const PageProgress& progress) {
    int drawn = 0;
    for (int page = first; page <= last; ++page) {
        // The active painter already stands on the first page, so a new one is started only
        // between pages; otherwise the job would open with a blank sheet.
        if (page > first)
            device.newPage();
        {
            gfx::QtSurface surface(painter, screenHeight);
            // The last argument is the page's index within files. With base 1, page 3 has index 2;
            // a caller that prepared only page 3 passes base 3 and gets index 0.
            report::DrawReportPage(surface, files, perPage, page - base);
        }
        ++drawn;
        if (progress && !progress(drawn, last - first + 1))
            break;
    }
    return drawn;
}

} // namespace

report::ReportSource SourceOf(const QString& folder, const QStringList& names,
                              const std::string& codePage) {
    // The names carry the listing's bytes (data::LocalNameToUtf16).
    report::ReportSource source;
    source.folder = data::LocalNameFromUtf16(folder.toStdU16String());
    source.files.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names)
        source.files.push_back(data::LocalNameFromUtf16(name.toStdU16String()));
    source.codePage = codePage;
    return source;
}

// Must run before a painter begins on the printer, since a changed resolution has no effect on a
// job already started.
void PrepareReportPrinter(QPrinter& printer) {
    printer.setResolution(kPrintDpi);
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageSize(QPageSize(QPageSize::A4));
}

int DrawReportPages(QPainter& painter, QPagedPaintDevice& device,
                    std::span<const report::PreparedFile> files, int perPage, int first, int last,
                    std::optional<int> screenHeight, const PageProgress& progress) {
    return DrawPages(painter, device, files, 1, perPage, first, last, screenHeight, progress);
}

DrawnPages DrawReportPages(QPainter& painter, QPagedPaintDevice& device,
                           const report::ReportSource& source, int perPage, int first, int last,
                           std::optional<int> screenHeight, const PageProgress& progress) {
    // The job's own records, a page's worth at a time; the open file's record is never touched.
    const auto blocks = static_cast<std::size_t>(std::max(perPage, 0));
    DrawnPages out;
    for (int page = first; page <= last; ++page) {
        if (page > first)
            device.newPage();
        // With 10 files a page, page 3 starts at file (3 - 1) * 10 = 20. The lower bounds of 0
        // keep a negative number from turning into a huge unsigned one.
        const std::size_t firstFile = static_cast<std::size_t>(std::max(page - 1, 0)) * blocks;
        const report::PreparedReport files = report::PrepareReport(source, firstFile, blocks);
        // firstFile goes along because the positions in files start at zero again for each page.
        report::AppendSkipped(files, firstFile, out.skipped);
        // Each call draws a single page, so page breaks and progress are handled in this loop; the
        // inner call would report every page as 1 of 1.
        out.drawn += DrawPages(painter, device, files, page, perPage, page, page, screenHeight, {});
        if (progress && !progress(out.drawn, last - first + 1))
            break;
    }
    return out;
}

PrintHooks DefaultPrintHooks() {
    PrintHooks hooks;
    hooks.printDialog = RunPrintDialog;
    hooks.preview = RunReportPreview;
    hooks.progress = ProgressDialog;
    return hooks;
}

int SelectionPages(const ReportChoice& choice) {
    return report::PageCount(static_cast<std::size_t>(choice.m_printFiles.size()),
                             choice.m_nReportsPerPage);
}

PrintOutcome StartPrint(const ReportChoice& choice, const PrintContext& context, QPrinter& printer,
                        QWidget* owner) {
    const int pages = SelectionPages(choice);
    if (pages <= 0)
        return {};
    PrepareReportPrinter(printer);
    // The printer is prepared before this call so that the choices made in the dialog stand over
    // the defaults. This hook must be set, as it is called without a test, while the progress hook
    // may be empty.
    if (!context.hooks.printDialog(printer, pages, owner))
        return {};
    const auto [first, last] = ChosenRange(printer, pages);
    const report::ReportSource source =
        SourceOf(context.folder, choice.m_printFiles, context.codePage);
    const int perPage = choice.m_nReportsPerPage;
    if (const std::string output = OutputFileOf(printer); !output.empty()) {
        // Checked before the painter begins, because beginning on a printer that writes to a file
        // may already overwrite that file.
        const std::vector<std::string> inputs = exports::ExportInputs(source, context.openFile);
        if (const auto replaced = exports::FindReplacedInput({&output, 1}, inputs))
            return {0, false, inputs[replaced->input]};
    }

    QPainter painter;
    if (!painter.begin(&printer))
        return {};
    // The total is the chosen range, not the whole job: pages 3 to 5 give 3.
    const PageProgress progress =
        context.hooks.progress ? context.hooks.progress(last - first + 1, owner) : PageProgress{};
    bool cancelled = false;
    const int drawn = DrawReportPages(painter, printer, source, perPage, first, last, std::nullopt,
                                      [&](int done, int total) {
                                          // The cancel is noted here because the page count cannot
                                          // show it: cancelling after the last page draws as many
                                          // pages as finishing does.
                                          cancelled = progress && !progress(done, total);
                                          return !cancelled;
                                      })
                          .drawn;
    if (cancelled) {
        // Aborting comes before end() so that the job is dropped rather than completed. The
        // partial PDF is removed after end(), once the painter no longer writes to it. The empty
        // outcome leaves the choice unused.
        printer.abort();
        painter.end();
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
            QFile::remove(printer.outputFileName());
        return {};
    }
    // The last page drawn is first + drawn - 1. In a job of 5 pages, the range 4 to 5 gives 4 + 2
    // - 1 = 5 and uses up the choice, while 1 to 3 gives 3 and keeps it.
    painter.end();
    // The page just printed was the job's last: the choice is used up.
    return {drawn, first + drawn - 1 == pages, std::nullopt};
}

bool StartPreview(const ReportChoice& choice, const PrintContext& context, QPrinter& printer,
                  QWidget* owner) {
    const int pages = SelectionPages(choice);
    if (pages <= 0)
        return false;
    PrepareReportPrinter(printer);
    const report::ReportSource source =
        SourceOf(context.folder, choice.m_printFiles, context.codePage);
    const int perPage = choice.m_nReportsPerPage;
    // Read once: the preview repaints on every zoom and page change.
    const auto files =
        std::make_shared<const report::PreparedReport>(report::PrepareReport(source));
    // Captured by value, so every copy of the function shares the one prepared report and keeps it
    // alive for later repaints.
    const auto paint = [files, perPage, pages](QPrinter* target) {
        // Each repaint has its own painter, which ends when the function returns and so completes
        // the pages for the preview.
        QPainter painter(target);
        DrawReportPages(painter, *target, *files, perPage, 1, pages);
    };
    return context.hooks.preview(printer, paint, owner);
}

} // namespace tarvell::printing

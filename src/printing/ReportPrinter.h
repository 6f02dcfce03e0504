#pragma once

#include "printing/PrintSetDlg.h"
#include "report/ReportRenderer.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace tarvell::printing {

// The report source of a selection: names in the folder (carrying local file names as
// data::LocalNameToUtf16 does), as local file names.
report::ReportSource SourceOf(const QString& folder, const QStringList& names,
                              const std::string& codePage);

// Every job starts from A4, portrait, 600 dpi, whatever an earlier dialog chose.
void PrepareReportPrinter(QPrinter& printer);

// After each page; false cancels the job before the next page.
using PageProgress = std::function<bool(int pagesDone, int pagesTotal)>;

// What a job drew: the pages, and the files on them that could not be read (in order; each got
// a slot saying so).
struct DrawnPages {
    int drawn = 0;
    std::vector<data::SkippedFile> skipped;
};

// Pages `first`..`last` (from 1) of the selection drawn onto `device` through `painter`, which
// is active on it; a new page is started between pages.
DrawnPages DrawReportPages(QPainter& painter, QPagedPaintDevice& device,
                           const report::ReportSource& source, int perPage, int first, int last,
                           std::optional<int> screenHeight = std::nullopt,
                           const PageProgress& progress = {});

// The same from the job's files prepared beforehand (all of the selection, from page 1), so
// that a repaint reads no file again.
int DrawReportPages(QPainter& painter, QPagedPaintDevice& device,
                    std::span<const report::PreparedFile> files, int perPage, int first, int last,
                    std::optional<int> screenHeight = std::nullopt,
                    const PageProgress& progress = {});

// The dialogs of a print job, replaceable so tests can answer them.
struct PrintHooks {
    // The print dialog over pages 1..pages; false when cancelled. It leaves the chosen range
    // and destination in the printer.
    std::function<bool(QPrinter& printer, int pages, QWidget* owner)> printDialog;
    // Shows the pages in a preview; `paint` draws them onto the preview's printer. True when
    // the preview's print button was pressed.
    std::function<bool(QPrinter& printer, const std::function<void(QPrinter*)>& paint,
                       QWidget* owner)>
        preview;
    // Progress of a job of `pages` pages: called with the pages done; false cancels.
    std::function<PageProgress(int pages, QWidget* owner)> progress;
};

PrintHooks DefaultPrintHooks();

// Where a print job's files are and how it asks and reports.
struct PrintContext {
    QString folder; // m_strFolder
    std::string codePage = data::kDefaultCodePage;
    PrintHooks hooks = DefaultPrintHooks();
    std::string openFile; // the window's open file (local path), which a job may not replace
};

// Pages of the chosen files.
int SelectionPages(const ReportChoice& choice);

// What a print job did.
struct PrintOutcome {
    int printed = 0;     // pages
    bool usedUp = false; // the job's last page was printed: the choice is used up
    // The input (local path) that the output file chosen in the print dialog is: nothing printed.
    std::optional<std::string> replacedInput;
};

// Prints the chosen files: print dialog, then the chosen pages. No pages: nothing happens. A
// file chosen to print to that is one of the chosen files or the open file, by any name, is not
// written. The owner of the choice ends it (m_printFiles emptied, m_bPrintReady cleared) when
// it is used up.
PrintOutcome StartPrint(const ReportChoice& choice, const PrintContext& context, QPrinter& printer,
                        QWidget* owner);

// Shows the chosen files in the preview; never uses up the choice. True when the preview's print
// button asked for the job to be printed.
bool StartPreview(const ReportChoice& choice, const PrintContext& context, QPrinter& printer,
                  QWidget* owner);

} // namespace tarvell::printing

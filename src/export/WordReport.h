#pragma once

#include "data/Result.h"
#include "gfx/PageCanvas.h"
#include "report/ReportRenderer.h"
#include "reportlib/Ferrox.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvell::exports {

// The report library opened by absolute path, closed when the last copy goes.
class ReportLibrary {
public:
    // CannotRead when the file is missing or not a library (with the loader's reason),
    // BadFormat naming the first of the five entry points it lacks.
    static data::Result<ReportLibrary> Load(const std::string& absolutePath);
    const FerroxCalls& Calls() const { return calls_; }

private:
    std::shared_ptr<void> handle_;
    FerroxCalls calls_{};
};

// The library file in the program's own library folder: lib/tarvell/ beside the folder of the
// executable (`exePath` "/usr/bin/tarvell" gives "/usr/lib/tarvell/libFerrox.so"). A folder of
// its own keeps the private library out of the system's library path.
std::string ReportLibraryPath(const std::string& exePath);
// The running executable's path.
std::string ExecutablePath();

// Everything one Word report reads, copied when it starts so later changes cannot reach it.
struct WordJob {
    report::ReportSource selection; // m_printFiles in the current folder
    int perPage = 10;
    std::string outputPath; // the .doc, the bytes of its name
};

// Where a running report is: the rows or pages done of how many.
struct WordProgress {
    enum class Phase { Selection, Rows, Pages, Writing } phase = Phase::Selection;
    int done = 0;
    int total = 0;
};

// Why a report is not a success although the library said nothing against it.
inline constexpr const char* kNoDocumentWritten = "报告库没有写出文档";
// Why a file of the table has no block on its page: it changed while the report was made.
inline constexpr const char* kFileChanged = "文件在生成报告期间已改变";

struct WordOutcome {
    int rows = 0;
    int pages = 0;
    // The files of the selection that could not be read, in order (none when the output path
    // was refused, as nothing is read then), then those of the table that could not be read
    // again for their page, or had changed (kFileChanged), in page order.
    std::vector<data::SkippedFile> skipped;
    // Ok only when a new document is at the output path after ColseWord and the library, where
    // it can say, says it is complete; else CannotCreate with the library's reason,
    // kNoDocumentWritten, or why the path cannot take a document (then no call was made).
    data::Status written = data::Ok();
};

// The whole report through the five calls: the analysed files of the selection (analysedFlag 1)
// become rows and page pictures; the title is that of the last file read. Files are read into
// records of the job's own, once for the rows and again, a page's files at a time, for the
// pages. The canvas is begun for each page and ended after the last. The output path is checked
// (data::CheckOutputFile) before anything is read or drawn.
WordOutcome RunWordReport(const WordJob& job, const FerroxCalls& calls, gfx::PageCanvas& canvas,
                          const std::function<void(const WordProgress&)>& progress = {});

} // namespace tarvell::exports

// The Word report through the built report library: pages per second against drawing the same
// pages alone, and the peak memory of a long report against a short one.
#include "export/WordReport.h"
#include "gfxqt/ImageCanvas.h"
#include "report/ReportLayout.h"
#include "report/ReportRenderer.h"

#include "AnalysedFiles.h"
#include "Peak.h"
#include "Ratio.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace data = tarvell::data;
namespace exports = tarvell::exports;
namespace report = tarvell::report;

constexpr int kPerPage = 10;
constexpr int kSpeedFiles = 200; // 20 pages
constexpr int kShortFiles = 100;
constexpr int kMiddleFiles = 1000;
constexpr int kLongFiles = 5000;
constexpr int kScreenHeight = 1080;
// The first argument that makes this program the child that measures one report's peak.
constexpr std::string_view kPeakChild = "--word-report-peak";

// kLongFiles analysed files, removed at exit; the reports are written into the folder too.
const tarvell::bench::AnalysedFolder& Folder() {
    static const tarvell::bench::AnalysedFolder folder(kLongFiles);
    return folder;
}

// The report of the first `files` files of `folder`, written beside them.
exports::WordJob Job(const std::string& folder, int files) {
    exports::WordJob job;
    job.selection = tarvell::bench::AnalysedSelection(folder, files);
    job.perPage = kPerPage;
    job.outputPath = folder + "/report-" + std::to_string(files) + ".doc";
    return job;
}

// The library as the program loads it; the run cannot go on without it.
const exports::ReportLibrary& Library() {
    static const exports::ReportLibrary library = [] {
        auto loaded = exports::ReportLibrary::Load(FERROX_LIBRARY_PATH);
        if (!loaded) {
            std::fprintf(stderr, "%s: %s\n", FERROX_LIBRARY_PATH, loaded.error().detail.c_str());
            std::exit(1);
        }
        return *loaded;
    }();
    return library;
}

// The whole report: files read, rows and pages handed to the library, the document written.
void BM_WordReport(benchmark::State& state) {
    const exports::WordJob job = Job(Folder().Path(), kSpeedFiles);
    tarvell::gfx::ImageCanvas canvas(kScreenHeight);
    int pages = 0;
    for (auto _ : state) {
        const exports::WordOutcome outcome = exports::RunWordReport(job, Library().Calls(), canvas);
        if (!outcome.written.ok())
            state.SkipWithError(outcome.written.error().detail.c_str());
        pages += outcome.pages;
    }
    state.counters["pages_per_s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
}

// The same pages drawn on the same canvas, without the library: ended after each page, or
// (`onOneCanvas`) each drawn over the last one's canvas as the report draws them.
void DrawPages(benchmark::State& state, bool onOneCanvas) {
    const report::ReportSource source = Job(Folder().Path(), kSpeedFiles).selection;
    tarvell::gfx::ImageCanvas canvas(kScreenHeight);
    auto record = std::make_unique<data::FileData>();
    const int count = report::PageCount(source.files.size(), kPerPage);
    int pages = 0;
    for (auto _ : state) {
        for (int p = 0; p < count; ++p) {
            tarvell::gfx::Surface& surface =
                canvas.Begin({report::kPicturePageWidth, report::kPicturePageHeight});
            report::DrawPicturePage(surface, source, kPerPage, p, *record);
            benchmark::DoNotOptimize(canvas.Pixels().pixels.data());
            if (!onOneCanvas)
                canvas.End();
            ++pages;
        }
        if (onOneCanvas)
            canvas.End();
    }
    state.counters["pages_per_s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
}

// The reference.
void BM_DrawPagesAlone(benchmark::State& state) {
    DrawPages(state, false);
}

// For comparison only.
void BM_DrawPagesOnOneCanvas(benchmark::State& state) {
    DrawPages(state, true);
}

// The child: one report of `files` files, then its peak on stdout.
int RunPeakChild(int argc, char** argv) {
    const std::string folder = argv[2];
    const int files = std::atoi(argv[3]);
    QGuiApplication app(argc, argv);
    tarvell::gfx::ImageCanvas canvas(kScreenHeight);
    const exports::WordOutcome outcome =
        exports::RunWordReport(Job(folder, files), Library().Calls(), canvas);
    if (!outcome.written.ok()) {
        std::fprintf(stderr, "%s\n", outcome.written.error().detail.c_str());
        return 1;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(Job(folder, files).outputPath, ec);
    std::printf("%ld %lld\n", tarvell::bench::PeakKilobytes(),
                ec ? -1LL : static_cast<long long>(size));
    return 0;
}

struct PeakAndSize {
    long peakKb = -1;
    long long documentBytes = -1;
};

// Runs the report of `files` files in a fresh process of this program, so that its peak is its
// own; the peak in kB and the document's size, -1 when unknown.
PeakAndSize PeakOfReport(int files) {
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const std::string folder = Folder().Path();
    const std::string count = std::to_string(files);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        const char* args[] = {"bench_word", kPeakChild.data(), folder.c_str(), count.c_str(),
                              nullptr};
        ::execv("/proc/self/exe", const_cast<char* const*>(args));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[64];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return {};
    PeakAndSize result;
    std::sscanf(text.c_str(), "%ld %lld", &result.peakKb, &result.documentBytes);
    return result;
}

// Peak resident memory of the whole report of state.range(0) files, in a child process.
void BM_WordReportPeak(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    PeakAndSize measured;
    for (auto _ : state)
        measured = PeakOfReport(files);
    if (measured.peakKb < 0)
        state.SkipWithError("the child process failed");
    tarvell::bench::RecordPeak(files, measured.peakKb);
    state.counters["peak_MB"] = static_cast<double>(measured.peakKb) / 1024.0;
    // The document, to be mailed: at most 3 MB for 100 posts at 10 a page, in proportion.
    state.counters["doc_MB"] = static_cast<double>(measured.documentBytes) / 1e6;
}

} // namespace

BENCHMARK(BM_WordReport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DrawPagesAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DrawPagesOnOneCanvas)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WordReportPeak)
    ->Arg(kShortFiles)
    ->Arg(kMiddleFiles)
    ->Arg(kLongFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 4 && argv[1] == kPeakChild)
        return RunPeakChild(argc, argv);

    QGuiApplication app(argc, argv);
    Folder();
    // Time for the same 20 pages: 1.25 times the time is 0.8 times the pages per second.
    tarvell::bench::CompareTo("BM_WordReport/iterations:3/real_time",
                              "BM_DrawPagesAlone/iterations:3/real_time", 1.25);
    tarvell::bench::CompareTo("BM_WordReport/iterations:3/real_time",
                              "BM_DrawPagesOnOneCanvas/iterations:3/real_time");
    const int result = tarvell::bench::RunBenchmarks(argc, argv);

    tarvell::bench::ComparePeaks("files", kShortFiles, kMiddleFiles, 10.0);
    const bool peakMet = tarvell::bench::ComparePeaks("files", kShortFiles, kLongFiles, 10.0);
    return result != 0 ? result : (peakMet ? 0 : 3);
}

// Report pages in the PDF engine: one page of ten blocks against loading and filtering the same
// ten files, and tarvell-cli report of 1,000 files against 100 (wall-clock and peak memory).
#include "cli/GuiSupport.h"
#include "dsp/Filter.h"
#include "gfxqt/QtSurface.h"
#include "report/ReportChannel.h"
#include "report/ReportLayout.h"
#include "report/ReportRenderer.h"

#include "AnalysedFiles.h"
#include "Peak.h"
#include "Ratio.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QIODevice>
#include <QMarginsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

namespace data = tarvell::data;
namespace report = tarvell::report;
using tarvell::cli::kHeadlessScreenHeight;

constexpr int kPerPage = 10;
constexpr int kShortFiles = 100;
constexpr int kLongFiles = 1000;
// The first argument that makes this program the go-between that runs one command and writes
// its peak and wall-clock time to a file: `--measure RESULT PROGRAM ARGS...`.
constexpr std::string_view kMeasure = "--measure";

const tarvell::bench::AnalysedFolder& Folder() {
    static const tarvell::bench::AnalysedFolder folder(kLongFiles);
    return folder;
}

// The first `files` analysed files as a selection.
report::ReportSource Source(int files) {
    return tarvell::bench::AnalysedSelection(Folder().Path(), files);
}

// A device that takes every byte and keeps none, so that a long run of pages costs the engine's
// work alone.
class NullDevice : public QIODevice {
protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 length) override { return length; }
};

// The PDF as tarvell-cli report sets it up: A4 at 600 dpi, no margins.
void SetUpPdf(QPdfWriter& pdf) {
    pdf.setCreator(QStringLiteral("Tarvell"));
    pdf.setResolution(600);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
}

// One page of ten blocks drawn into a PDF that goes on page after page, as in a long report:
// the previous page is written out at the start of the next.
void BM_PdfPage(benchmark::State& state) {
    const report::ReportSource source = Source(kPerPage);
    auto record = std::make_unique<data::FileData>();
    NullDevice device;
    device.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&device);
    SetUpPdf(pdf);
    QPainter painter(&pdf);
    bool first = true;
    for (auto _ : state) {
        if (!first && !pdf.newPage())
            state.SkipWithError("no new page");
        first = false;
        tarvell::gfx::QtSurface surface(painter, kHeadlessScreenHeight);
        report::DrawReportPage(surface, source, kPerPage, 0, *record);
    }
    painter.end();
}

// The same page as a whole one-page PDF in memory: the document's own costs (the fonts
// embedded, the cross-reference table) on top of the page.
void BM_PdfOnePageDocument(benchmark::State& state) {
    const report::ReportSource source = Source(kPerPage);
    auto record = std::make_unique<data::FileData>();
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter pdf(&buffer);
            SetUpPdf(pdf);
            QPainter painter(&pdf);
            tarvell::gfx::QtSurface surface(painter, kHeadlessScreenHeight);
            report::DrawReportPage(surface, source, kPerPage, 0, *record);
        }
        state.counters["pdf_kB"] = static_cast<double>(buffer.size()) / 1024.0;
    }
}

// The reference: the page's ten files loaded and the drawn channel of each filtered, as the
// page does before it draws.
void BM_LoadAndFilter(benchmark::State& state) {
    const report::ReportSource source = Source(kPerPage);
    auto record = std::make_unique<data::FileData>();
    for (auto _ : state) {
        for (const std::string& name : source.files) {
            if (!record->LoadFromFile(source.folder + "/" + name, source.codePage))
                state.SkipWithError("a file was not read");
            const auto c = static_cast<std::size_t>(report::ReportChannel(*record));
            const std::int32_t count =
                std::clamp(record->sampleCount, 0, tarvell::dsp::kWorkSamples);
            tarvell::dsp::LowPassFilter(record->rawSamples[c], record->filteredSamples[c],
                                        record->channelFilter[c], count, record->sampleInterval);
            benchmark::DoNotOptimize(record->filteredSamples[c].data());
        }
    }
}

// The go-between: runs PROGRAM with its output discarded and writes "peak-kB seconds" to
// RESULT. The kernel counts the peak of the process that starts a program into that program's
// ru_maxrss, so the benchmark, grown by its own runs, must not start tarvell-cli itself; a fresh
// copy of this program (about 13 MB) stays well under the report's peak.
int RunMeasured(std::span<char*> args) {
    const char* result = args[0];
    char** command = args.data() + 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, command[0], &actions, nullptr, command, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "%s: cannot start\n", command[0]);
        return 1;
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s: failed\n", command[0]);
        return 1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::ofstream(result) << usage.ru_maxrss << ' ' << took.count() << '\n';
    return 0;
}

struct Measured {
    long peakKb = -1;
    double seconds = 0.0;
};

// tarvell-cli report of the first `files` files, through the go-between.
Measured MeasureCliReport(int files) {
    const std::string result = Folder() / "measured.txt";
    const std::string output = Folder() / ("report-" + std::to_string(files) + ".pdf");
    std::vector<std::string> args = {
        "bench_report", std::string(kMeasure), result, TARVELL_CLI_PATH, "report", "-o", output};
    for (int n = 1; n <= files; ++n)
        args.push_back(Folder() / tarvell::bench::AnalysedFileName(n));
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    Measured measured;
    pid_t child = 0;
    int status = 0;
    if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0 ||
        ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return measured;
    std::ifstream(result) >> measured.peakKb >> measured.seconds;
    return measured;
}

// The whole tarvell-cli report of state.range(0) files in a process of its own: its wall-clock
// time and its peak resident memory.
void BM_CliReport(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    Measured measured;
    for (auto _ : state)
        measured = MeasureCliReport(files);
    if (measured.peakKb < 0)
        state.SkipWithError("tarvell-cli report failed");
    tarvell::bench::RecordPeak(files, measured.peakKb);
    state.counters["pages"] = report::PageCount(static_cast<std::size_t>(files), kPerPage);
    state.counters["seconds"] = measured.seconds;
    state.counters["peak_MB"] = static_cast<double>(measured.peakKb) / 1024.0;
}

} // namespace

BENCHMARK(BM_PdfPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PdfOnePageDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadAndFilter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CliReport)
    ->Arg(kShortFiles)
    ->Arg(kLongFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

int main(int argc, char** argv) {
    if (argc >= 4 && argv[1] == kMeasure)
        return RunMeasured(std::span<char*>(argv + 2, static_cast<std::size_t>(argc - 2)));
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QGuiApplication app(argc, argv);
    Folder();
    tarvell::bench::CompareTo("BM_PdfPage/real_time", "BM_LoadAndFilter/real_time");
    tarvell::bench::CompareTo("BM_PdfOnePageDocument/real_time", "BM_LoadAndFilter/real_time");
    const int result = tarvell::bench::RunBenchmarks(argc, argv);

    const bool peakMet = tarvell::bench::ComparePeaks("files", kShortFiles, kLongFiles, 10.0);
    return result != 0 ? result : (peakMet ? 0 : 3);
}

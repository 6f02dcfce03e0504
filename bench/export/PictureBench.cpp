// Batch pictures: the time of one page (files read, drawn, encoded and written) against writing
// the same 18,408,054 bytes to the same folder, whole batches of 100, 1,000 and 5,000 files
// against writing their pages' bytes, and the peak memory of a long batch against a short one.
#include "data/SafeFile.h"
#include "export/Pictures.h"
#include "export/ReplacedInput.h"
#include "gfx/BmpWriter.h"
#include "gfxqt/ImageCanvas.h"
#include "report/ReportLayout.h"
#include "report/ReportRenderer.h"
#include "support/TempFolder.h"

#include "Peak.h"
#include "Ratio.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace data = tarvell::data;
namespace exports = tarvell::exports;
namespace gfx = tarvell::gfx;
namespace report = tarvell::report;
namespace fs = std::filesystem;

constexpr int kPerPage = 10;
constexpr int kShortBatch = 100;
constexpr int kLongBatch = 1000;
constexpr int kLargestBatch = 5000;
constexpr int kScreenHeight = 1080;
constexpr int kSamples = 12; // samples/P1.pt .. P12.pt
constexpr std::size_t kPageFileBytes = 18'408'054;

// printf's way: "+" on a literal and a string trips a false -Wrestrict warning of GCC 12.
std::string Numbered(const char* format, int n) {
    char name[32];
    std::snprintf(name, sizeof name, format, n);
    return name;
}

// kLargestBatch measurement files, copies of the samples in turn (analysed and not, with and
// without report lines), and a folder for the pages, on the same file system; removed at exit.
class BenchFolder {
public:
    BenchFolder() {
        fs::create_directory(folder_ / "pt");
        fs::create_directory(folder_ / "pages");
        for (int n = 0; n < kLargestBatch; ++n) {
            const std::string sample = Numbered("P%d.pt", n % kSamples + 1);
            fs::copy_file(fs::path(TARVELL_SAMPLES_DIR) / sample, folder_ / ("pt/" + Name(n)));
        }
    }
    static std::string Name(int n) { return Numbered("T%d.pt", n); }
    // The first `files` files as a selection.
    report::ReportSource Source(int files) const {
        report::ReportSource source;
        source.folder = folder_ / "pt";
        for (int n = 0; n < files; ++n)
            source.files.push_back(Name(n));
        return source;
    }
    std::string Pages() const { return folder_ / "pages"; }

private:
    tarvell::test::TempFolder folder_;
};

const BenchFolder& Folder() {
    static const BenchFolder folder;
    return folder;
}

// One page of batch pictures as the program makes it: ten files read and drawn, the page
// encoded and written (atomically, flushed to disk) as 0.bmp.
void BM_BatchPage(benchmark::State& state) {
    const report::ReportSource source = Folder().Source(kPerPage);
    tarvell::gfx::ImageCanvas canvas(kScreenHeight);
    for (auto _ : state) {
        const exports::BatchOutcome outcome =
            exports::WriteBatchPictures(source, kPerPage, Folder().Pages(), canvas);
        if (!outcome.Complete())
            state.SkipWithError("the page was not written");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPageFileBytes));
}

// The bytes of one page file.
const std::vector<std::uint8_t>& PageBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        const std::vector<std::uint32_t> white(static_cast<std::size_t>(report::kPicturePageWidth) *
                                                   report::kPicturePageHeight,
                                               0xFFFFFFFFu);
        return *gfx::EncodeBmp({report::kPicturePageWidth, report::kPicturePageHeight,
                                report::kPicturePageWidth, white});
    }();
    return bytes;
}

// The reference: the same number of bytes written to the same folder the same way.
void BM_WritePageBytes(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = PageBytes();
    const std::string path = Folder().Pages() + "/reference.bmp";
    for (auto _ : state) {
        if (!data::ReplaceFileContents(path, bytes))
            state.SkipWithError("the reference file was not written");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The parts of a page, to see where its time goes: drawing alone, encoding alone, and the
// bytes written without the flush to disk.
void BM_DrawPage(benchmark::State& state) {
    const report::ReportSource source = Folder().Source(kPerPage);
    tarvell::gfx::ImageCanvas canvas(kScreenHeight);
    auto record = std::make_unique<data::FileData>();
    for (auto _ : state) {
        gfx::Surface& s = canvas.Begin({report::kPicturePageWidth, report::kPicturePageHeight});
        report::DrawPicturePage(s, source, kPerPage, 0, *record);
        benchmark::DoNotOptimize(canvas.Pixels().pixels.data());
        canvas.End();
    }
}

void BM_EncodePage(benchmark::State& state) {
    const std::vector<std::uint32_t> pixels(static_cast<std::size_t>(report::kPicturePageWidth) *
                                                report::kPicturePageHeight,
                                            0xFF336699u);
    const gfx::PixelImage image{report::kPicturePageWidth, report::kPicturePageHeight,
                                report::kPicturePageWidth, pixels};
    for (auto _ : state) {
        auto bytes = gfx::EncodeBmp(image);
        benchmark::DoNotOptimize(bytes->data());
    }
}

void BM_WritePageBytesUnflushed(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = PageBytes();
    const std::string path = Folder().Pages() + "/unflushed.bmp";
    for (auto _ : state) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out)
            state.SkipWithError("the file was not written");
    }
}

// A whole batch of state.range(0) files as the window makes it: the check that no page
// replaces a file of the selection, then every page read, drawn, encoded and written.
void BM_Batch(benchmark::State& state) {
    const report::ReportSource source = Folder().Source(static_cast<int>(state.range(0)));
    const int pages = report::PageCount(source.files.size(), kPerPage);
    tarvell::gfx::ImageCanvas canvas(kScreenHeight);
    for (auto _ : state) {
        if (exports::FindReplacedInput(exports::BatchPagePaths(Folder().Pages(), pages),
                                       exports::ExportInputs(source)))
            state.SkipWithError("a page would replace an input");
        if (!exports::WriteBatchPictures(source, kPerPage, Folder().Pages(), canvas).Complete())
            state.SkipWithError("the batch stopped");
    }
    state.counters["pages"] = pages;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * pages *
                            static_cast<std::int64_t>(kPageFileBytes));
}

// Its floor: the same number of page files written under the same names the same way.
void BM_WritePages(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = PageBytes();
    const int pages = report::PageCount(static_cast<std::size_t>(state.range(0)), kPerPage);
    for (auto _ : state) {
        for (int p = 0; p < pages; ++p) {
            const std::string path = Folder().Pages() + "/" + exports::PageFileName(p);
            if (!data::ReplaceFileContents(path, bytes, {}, data::LinkPolicy::Refuse)) {
                state.SkipWithError("a page file was not written");
                break;
            }
        }
    }
    state.counters["pages"] = pages;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * pages *
                            static_cast<std::int64_t>(bytes.size()));
}

// Peak resident memory of a whole batch of state.range(0) files.
void BM_BatchPeak(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const report::ReportSource source = Folder().Source(files);
    long peak = -1;
    for (auto _ : state) {
        if (!tarvell::bench::ResetPeak())
            state.SkipWithError("cannot reset the peak (/proc/self/clear_refs)");
        tarvell::gfx::ImageCanvas canvas(kScreenHeight);
        const exports::BatchOutcome outcome =
            exports::WriteBatchPictures(source, kPerPage, Folder().Pages(), canvas);
        if (!outcome.Complete())
            state.SkipWithError("the batch stopped");
        peak = tarvell::bench::PeakKilobytes();
    }
    tarvell::bench::RecordPeak(files, peak);
    state.counters["pages"] = report::PageCount(source.files.size(), kPerPage);
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}

} // namespace

// The peaks first, before the other runs leave memory behind.
BENCHMARK(BM_BatchPeak)
    ->Arg(kShortBatch)
    ->Arg(kLongBatch)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_BatchPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WritePageBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodePage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WritePageBytesUnflushed)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    Folder();
    // Each floor right before its batch, so that both replace files of the same names.
    for (const int files : {kShortBatch, kLongBatch, kLargestBatch}) {
        for (auto* run : {benchmark::RegisterBenchmark("BM_WritePages", BM_WritePages),
                          benchmark::RegisterBenchmark("BM_Batch", BM_Batch)})
            run->Arg(files)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
        const std::string size = "/" + std::to_string(files) + "/iterations:1/real_time";
        tarvell::bench::CompareTo("BM_Batch" + size, "BM_WritePages" + size,
                                  files == kShortBatch ? 0.0 : 1.5);
    }
    tarvell::bench::CompareTo("BM_BatchPage/real_time", "BM_WritePageBytes/real_time", 2.0);
    tarvell::bench::CompareTo("BM_DrawPage/real_time", "BM_WritePageBytes/real_time");
    tarvell::bench::CompareTo("BM_EncodePage/real_time", "BM_WritePageBytes/real_time");
    tarvell::bench::CompareTo("BM_WritePageBytesUnflushed/real_time",
                              "BM_WritePageBytes/real_time");
    const int result = tarvell::bench::RunBenchmarks(argc, argv);

    const bool peakMet = tarvell::bench::ComparePeaks("files", kShortBatch, kLongBatch, 10.0);
    return result != 0 ? result : (peakMet ? 0 : 3);
}

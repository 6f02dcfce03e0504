/*
 * Times the summary export to both workbook formats against the plain loading of the same files.
 * The benchmarks share one lazily built folder of generated files and peel the export apart:
 * loading, collecting and writing together, then writing from rows already in memory, then
 * encoding without touching the disk. Each format is chosen by a template flag, so both go through
 * the same measuring code. The comparisons are set up in main before the benchmarks run, and they
 * find their subjects by registered name.
 */
#include "data/FileData.h"
#include "data/TextCodec.h"
#include "export/SummaryRows.h"
#include "export/XlsWorkbook.h"
#include "export/XlsxWorkbook.h"
#include "support/PtBuilder.h"
#include "support/TempFolder.h"

#include "Ratio.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace data = tarvell::data;
namespace exports = tarvell::exports;

constexpr int kFiles = 5000;

// A folder of kFiles analysed files with Chinese report metadata, removed at exit; the
// workbooks are written into it too.
class BenchFolder {
public:
    // One builder serves all the files: what is set before the loop is common to them, and only
    // the strings and the selected channel change from file to file.
    BenchFolder() {
        tarvell::test::PtBuilder b;
        b.analysedFlag = 1;
        b.hasReportInfo = 1;
        // The lengths agree within each channel, total = exposed + embedded: 1.101 + 1.612 =
        // 2.713, 1.0 + 1.5 = 2.5 and 1.2 + 1.8 = 3.0. Change them together.
        b.totalLength = {2.713f, 2.5f, 3.0f};
        b.exposedLength = {1.101f, 1.0f, 1.2f};
        b.embeddedDepth = {1.612f, 1.5f, 1.8f};
        // The text must be representable in the default code page, because the encoded result is
        // dereferenced directly.
        const auto gb = [](const char* utf8) {
            return *data::EncodeLegacy(utf8, data::kDefaultCodePage);
        };
        for (int i = 0; i < kFiles; ++i) {
            const std::string n = std::to_string(i + 1);
            b.reportStrings = {gb("高速公路护栏立柱埋深检测"),
                               gb("G15沈海高速K102+300段"),
                               gb("左幅-") + n,
                               "",
                               "",
                               ""};
            // Cycles through 0, 1, 2, so P1.pt and P4.pt both select channel 0.
            b.selectedChannel = i % 3;
            names_.push_back("P" + n + ".pt");
            b.WriteTo(folder_ / names_.back());
        }
    }
    // Callers append a file name directly, as in Path() + "P1.pt", so the text has to end with a
    // separator.
    std::string Path() const { return folder_ / ""; }
    const std::vector<std::string>& Names() const { return names_; }

private:
    tarvell::test::TempFolder folder_;
    std::vector<std::string> names_;
};

// Built on the first call and then kept, so the files are not written again when the library calls
// a benchmark function repeatedly. The benchmarks call it ahead of their timed loops, which keeps
// the generation out of the results.
const BenchFolder& Folder() {
    static const BenchFolder folder;
    return folder;
}

// The reference: every file loaded into one record, as the export must at least do.
void BM_LoadFiles(benchmark::State& state) {
    const BenchFolder& folder = Folder();
    // Allocated once outside the loop, so the timing covers loading into an existing record and
    // not its allocation.
    auto record = std::make_unique<data::FileData>();
    for (auto _ : state) {
        for (const std::string& name : folder.Names()) {
            const data::Status status = record->LoadFromFile(folder.Path() + name);
            benchmark::DoNotOptimize(status);
        }
        benchmark::DoNotOptimize(record->analysedFlag);
    }
}
BENCHMARK(BM_LoadFiles)->Unit(benchmark::kMillisecond);

// The whole export: the files loaded, their rows collected, the workbook written.
template <bool xlsx> void BM_Workbook(benchmark::State& state) {
    const BenchFolder& folder = Folder();
    const std::string path = folder.Path() + (xlsx ? "summary.xlsx" : "summary.xls");
    for (auto _ : state) {
        const auto summary = exports::CollectSummaryRows(folder.Path(), folder.Names());
        const data::Status status = xlsx ? exports::WriteXlsxWorkbook(path, summary.rows)
                                         : exports::WriteXlsWorkbook(path, summary.rows);
        // A workbook with fewer rows than files would be timed for less work than the reference,
        // so a wrong row count fails the benchmark even when writing succeeded.
        if (!status.ok() || summary.rows.size() != kFiles) {
            state.SkipWithError(status.ok() ? "rows missing" : status.error().detail.c_str());
            break;
        }
    }
}
// The explicit names replace the template spelling and must match the strings given to CompareTo
// in main.
BENCHMARK(BM_Workbook<false>)->Name("BM_XlsWorkbook")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Workbook<true>)->Name("BM_XlsxWorkbook")->Unit(benchmark::kMillisecond);

// The writers alone, the rows already in memory.
template <bool xlsx> void BM_Write(benchmark::State& state) {
    const BenchFolder& folder = Folder();
    const std::string path = folder.Path() + (xlsx ? "alone.xlsx" : "alone.xls");
    // Collected before the loop, so loading the files does not count towards the writing time.
    const auto summary = exports::CollectSummaryRows(folder.Path(), folder.Names());
    for (auto _ : state) {
        benchmark::DoNotOptimize(xlsx ? exports::WriteXlsxWorkbook(path, summary.rows)
                                      : exports::WriteXlsWorkbook(path, summary.rows));
    }
}
BENCHMARK(BM_Write<false>)->Name("BM_WriteXls")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write<true>)->Name("BM_WriteXlsx")->Unit(benchmark::kMillisecond);

// The workbooks' bytes alone, made in memory: the writers without the file system.
template <bool xlsx> void BM_Encode(benchmark::State& state) {
    const BenchFolder& folder = Folder();
    const auto summary = exports::CollectSummaryRows(folder.Path(), folder.Names());
    for (auto _ : state) {
        const auto bytes = xlsx ? exports::EncodeXlsxWorkbook(summary.rows)
                                : exports::EncodeXlsWorkbook(summary.rows);
        if (!bytes) {
            state.SkipWithError(bytes.error().detail.c_str());
            break;
        }
        // Assigned and not summed, so the counter shows the size of one workbook however many
        // iterations run.
        state.counters["bytes"] = static_cast<double>(bytes->size());
    }
}
BENCHMARK(BM_Encode<false>)->Name("BM_EncodeXls")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode<true>)->Name("BM_EncodeXlsx")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The factor applies to time: if loading took 400 ms, 1.5 times that would be 600 ms for the
    // whole export. The write and encode comparisons below pass no factor.
    tarvell::bench::CompareTo("BM_XlsWorkbook", "BM_LoadFiles", 1.5);
    tarvell::bench::CompareTo("BM_XlsxWorkbook", "BM_LoadFiles", 1.5);
    tarvell::bench::CompareTo("BM_WriteXls", "BM_LoadFiles");
    tarvell::bench::CompareTo("BM_WriteXlsx", "BM_LoadFiles");
    tarvell::bench::CompareTo("BM_EncodeXls", "BM_LoadFiles");
    tarvell::bench::CompareTo("BM_EncodeXlsx", "BM_LoadFiles");
    return tarvell::bench::RunBenchmarks(argc, argv);
}

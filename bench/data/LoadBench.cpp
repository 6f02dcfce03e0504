/*
 * Times the loading of one measurement file against the bare open, read and close of a file of the
 * same size. MakeImage builds the bytes in memory; BenchFile writes them to a temporary folder for
 * the benchmarks that go through the file system, while the parse benchmark uses them directly. On
 * top of the plain load, one benchmark adds the filtering and spectra needed before display. Only
 * the load without metadata has a target; the other comparisons just print their ratio.
 */
#include "Ratio.h"
#include "data/FileData.h"
#include "data/PtLayout.h"
#include "data/TextCodec.h"
#include "dsp/Filter.h"
#include "dsp/Spectrum.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace data = tarvell::data;
namespace pt = tarvell::data::pt;

// Copies the bytes instead of writing through an int pointer, since offsets such as the date's
// need not be aligned. The caller keeps offset + 4 within the buffer.
void PutInt(std::vector<std::uint8_t>& b, std::size_t offset, std::int32_t v) {
    std::memcpy(b.data() + offset, &v, sizeof v);
}

void PutText(std::vector<std::uint8_t>& b, std::size_t offset, const std::string& s) {
    std::memcpy(b.data() + offset, s.data(), s.size());
}

// A file as the instrument writes it; with `metadata`, also six Chinese report lines.
std::vector<std::uint8_t> MakeImage(bool metadata) {
    std::vector<std::uint8_t> b(pt::kFileSize, 0);
    PutInt(b, pt::kHighPass, 10);
    PutInt(b, pt::kLowPass, 5000);
    PutInt(b, pt::kSampleInterval, 8);
    PutInt(b, pt::kSampleCount, 1024);
    PutInt(b, pt::kDeviceWaveSpeed, 5100);
    // The explicit length keeps the embedded NULs, where a plain literal would end at the first
    // one: 7 + 1 bytes for the first string and 5 + 1 for the second make 14. The date therefore
    // starts 14 bytes after kInstrumentStrings.
    const std::string strings("G15-K88\0P0417\0", 14);
    PutText(b, pt::kInstrumentStrings, strings);
    const std::size_t date = pt::kInstrumentStrings + strings.size();
    PutInt(b, date, 2024);
    PutInt(b, date + 4, 5);
    PutInt(b, date + 8, 17);
    for (std::size_t k = 0; k < 3 * pt::kSamplesPerChannel; ++k) {
        // A sawtooth from -2000 to 1999: k = 0 gives -2000, k = 1 gives -1963, and k = 109 has
        // wrapped round to -1967. The subtraction is unsigned and wraps below zero; the cast to 16
        // bits brings the negative value back.
        const auto v = static_cast<std::int16_t>((k * 37) % 4000 - 2000);
        std::memcpy(b.data() + pt::kSamples + 2 * k, &v, sizeof v);
    }
    if (metadata) {
        PutInt(b, pt::kReportInfoFlag, 1);
        std::string block;
        // The lines are packed one after another, each ended by its own NUL and with no padding,
        // so a line's position depends on the encoded length of those before it.
        for (const char* line : {"高速公路护栏立柱埋深检测", "某某路段改造工程", "K88+100左",
                                 "2024年5月17日", "某某检测有限公司", "张三"})
            block += *data::EncodeLegacy(line, data::kDefaultCodePage) + '\0';
        PutText(b, pt::kReportStrings, block);
    }
    return b;
}

// A measurement file kept for the whole run, so it stays in the page cache.
class BenchFile {
public:
    explicit BenchFile(bool metadata) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvell-bench-XXXXXX").string();
        // mkdtemp replaces the six X's in the string's own buffer, so the folder name can be taken
        // from it only afterwards.
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder_ = pattern;
        path_ = folder_ + "/test.pt";
        const auto image = MakeImage(metadata);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a benchmark opens it.
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
    }
    ~BenchFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};

// The floor for the loads: three system calls and a buffer that takes the whole file in one read,
// with nothing interpreted.
void BM_OpenReadClose(benchmark::State& state) {
    const BenchFile file(false);
    std::uint8_t buffer[pt::kFileSize];
    for (auto _ : state) {
        const int fd = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_OpenReadClose);

void BM_LoadFromFile(benchmark::State& state) {
    const BenchFile file(state.range(0) != 0);
    auto record = std::make_unique<data::FileData>(); // one record overwritten by every load
    for (auto _ : state) {
        const data::Status status = record->LoadFromFile(file.path());
        // SkipWithError does not leave a range-based loop by itself, hence the break.
        if (!status.ok()) {
            state.SkipWithError(status.error().detail.c_str());
            break;
        }
        benchmark::DoNotOptimize(record->rawSamples);
    }
}
BENCHMARK(BM_LoadFromFile)->ArgName("metadata")->Arg(0)->Arg(1);

// What opening a file costs before the first paint: the load, then for each channel the
// low-pass into the record's filtered samples and the display spectrum of a 1024-entry copy.
void BM_LoadAndPrepare(benchmark::State& state) {
    namespace dsp = tarvell::dsp;
    const BenchFile file(false);
    auto record = std::make_unique<data::FileData>();
    std::array<std::int16_t, dsp::kWorkSamples> spectrum{};
    for (auto _ : state) {
        const data::Status status = record->LoadFromFile(file.path());
        if (!status.ok()) {
            state.SkipWithError(status.error().detail.c_str());
            break;
        }
        const std::int32_t n = record->sampleCount;
        for (std::size_t c = 0; c < data::kChannels; ++c) {
            const auto& raw = record->rawSamples[c];
            auto& filtered = record->filteredSamples[c];
            if (record->channelFilter[c] > 0)
                dsp::LowPassFilter(raw, filtered, record->channelFilter[c], n,
                                   record->sampleInterval);
            else
                std::copy_n(raw.begin(), n, filtered.begin());
            // ComputeSpectrum overwrites its buffer, so it gets a copy and the record's filtered
            // samples stay as the filter left them.
            std::copy_n(filtered.begin(), spectrum.size(), spectrum.begin());
            benchmark::DoNotOptimize(
                dsp::ComputeSpectrum(spectrum, n, static_cast<float>(record->sampleInterval)));
        }
        benchmark::DoNotOptimize(record->filteredSamples);
    }
}
BENCHMARK(BM_LoadAndPrepare);

// The parse alone, from bytes already in memory.
void BM_ParsePt(benchmark::State& state) {
    // Built before the timed loop, so neither making the image nor any file access counts towards
    // the parse.
    const auto image = MakeImage(state.range(0) != 0);
    auto record = std::make_unique<data::FileData>();
    for (auto _ : state) {
        const data::Status status = data::ParsePt(image, *record);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(record->rawSamples);
    }
}
BENCHMARK(BM_ParsePt)->ArgName("metadata")->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv) {
    // The names must match the reported ones, argument label included, because RunBenchmarks
    // passes over a comparison whose name it cannot find. The comparisons are registered first, as
    // it reads them once the runs are done. A load of 9 µs against a floor of 6 µs gives 1.50 and
    // still meets the target.
    tarvell::bench::CompareTo("BM_LoadFromFile/metadata:0", "BM_OpenReadClose", 1.5);
    tarvell::bench::CompareTo("BM_LoadFromFile/metadata:1", "BM_OpenReadClose");
    tarvell::bench::CompareTo("BM_LoadAndPrepare", "BM_OpenReadClose");
    return tarvell::bench::RunBenchmarks(argc, argv);
}

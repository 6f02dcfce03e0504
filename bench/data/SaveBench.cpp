#include "Ratio.h"
#include "data/FileIdentity.h"
#include "data/PtLayout.h"
#include "data/PtWriters.h"
#include "data/SafeFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace data = tarvell::data;
namespace pt = tarvell::data::pt;

// A folder of its own for the run, holding one measurement file and `others` small files.
class BenchFolder {
public:
    explicit BenchFolder(std::size_t others = 0) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvell-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder_ = pattern;
        std::vector<std::uint8_t> image(pt::kFileSize, 0);
        const auto put = [&](std::size_t offset, std::int32_t v) {
            std::memcpy(image.data() + offset, &v, sizeof v);
        };
        put(pt::kSampleInterval, 8);
        put(pt::kSampleCount, 1024);
        std::memcpy(image.data() + pt::kInstrumentStrings, "G1\0P\0", 5);
        const std::size_t date = pt::kInstrumentStrings + 5; // after the two strings
        put(date, 2024);
        put(date + 4, 5);
        put(date + 8, 17);
        Write(Path(), image);
        for (std::size_t i = 0; i < others; ++i) {
            inputs_.push_back(folder_ + "/in" + std::to_string(i) + ".pt");
            Write(inputs_.back(), {1, 2, 3});
        }
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string Path() const { return folder_ + "/test.pt"; }
    const std::vector<std::string>& Inputs() const { return inputs_; }

private:
    static void Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    std::string folder_;
    std::vector<std::string> inputs_;
};

data::ReportInfo Info() {
    data::ReportInfo info;
    info.title = "bench";
    return info;
}

// The metadata save as it was before the lock: read whole, patch, replace.
void BM_UnguardedSave(benchmark::State& state) {
    const BenchFolder folder;
    for (auto _ : state) {
        auto bytes = data::ReadWholeFile(folder.Path());
        if (!bytes || !data::PatchReportInfo(*bytes, Info()) ||
            !data::ReplaceFileContents(folder.Path(), *bytes))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_UnguardedSave);

// The same under the lock, with the check before the rename and the attributes carried over.
void BM_SaveReportInfo(benchmark::State& state) {
    const BenchFolder folder;
    for (auto _ : state)
        if (!data::SaveReportInfo(folder.Path(), Info()))
            state.SkipWithError("save failed");
}
BENCHMARK(BM_SaveReportInfo);

// A file with a second name, rewritten in place behind its backup.
void BM_SaveReportInfoInPlace(benchmark::State& state) {
    const BenchFolder folder;
    std::filesystem::create_hard_link(folder.Path(), folder.Path() + ".link");
    for (auto _ : state)
        if (!data::SaveReportInfo(folder.Path(), Info()))
            state.SkipWithError("save failed");
}
BENCHMARK(BM_SaveReportInfoInPlace);

// One stat of every input: the least any search for the output among them costs.
void BM_StatEachInput(benchmark::State& state) {
    const BenchFolder folder(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        for (const auto& input : folder.Inputs())
            benchmark::DoNotOptimize(data::IdentityOf(input));
}
BENCHMARK(BM_StatEachInput)->ArgName("inputs")->Arg(5000);

// The output among none of the inputs, so every one is looked at.
void BM_FindSameFile(benchmark::State& state) {
    const BenchFolder folder(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(data::FindSameFile(folder.Path(), folder.Inputs()));
}
BENCHMARK(BM_FindSameFile)->ArgName("inputs")->Arg(5000);

} // namespace

int main(int argc, char** argv) {
    tarvell::bench::CompareTo("BM_SaveReportInfo", "BM_UnguardedSave", 1.5);
    tarvell::bench::CompareTo("BM_SaveReportInfoInPlace", "BM_UnguardedSave");
    tarvell::bench::CompareTo("BM_FindSameFile/inputs:5000", "BM_StatEachInput/inputs:5000", 1.2);
    return tarvell::bench::RunBenchmarks(argc, argv);
}

/*
 * Times how long listing a folder of measurement files and filling the tree view take, against a
 * plain loop of system calls over the same folder. The benchmarks share one temporary folder,
 * which main has built before any of them runs. The bare loop is the yardstick: the whole tree
 * rebuild should stay within 1.5 times its time, while the listing alone has its ratio printed
 * without a target.
 */
#include "browser/FolderListing.h"
#include "browserqt/MyLeftTreeView.h"

#include "Ratio.h"

#include <QApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kFiles = 10000;

// A folder of kFiles measurement files (every third one analysed), removed at exit.
class BenchFolder {
public:
    BenchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvell-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
        std::vector<char> bytes(7168, 0);
        for (int i = 0; i < kFiles; ++i) {
            bytes[76] = static_cast<char>(i % 3 == 0);
            char name[32];
            // 7919 and 10000 share no factor, so the names are P1.pt to P10000.pt, each once, but
            // created out of order: i = 0, 1, 2 give P1, P7920, P5839.
            std::snprintf(name, sizeof name, "P%d.pt", (i * 7919) % kFiles + 1);
            std::ofstream((path_ / name).string(), std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
    }
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string Path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

const BenchFolder& Folder() {
    static const BenchFolder folder;
    return folder;
}

// The least any listing must do: list, open, read the word at 76, close.
void BM_BareLoop(benchmark::State& state) {
    const std::string folder = Folder().Path();
    for (auto _ : state) {
        int marked = 0;
        DIR* dir = ::opendir(folder.c_str());
        while (const dirent* entry = ::readdir(dir)) {
            const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            std::int32_t word = 0;
            // The entries "." and ".." open too, but reading a directory fails, so they are not
            // counted; nor is a file that ends before byte 80.
            if (::pread(fd, &word, sizeof word, 76) == sizeof word && word != 0)
                ++marked;
            ::close(fd);
        }
        ::closedir(dir);
        benchmark::DoNotOptimize(marked);
    }
}
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond);

void BM_ListPtFiles(benchmark::State& state) {
    const std::string folder = Folder().Path();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvell::browser::ListPtFiles(folder));
}
BENCHMARK(BM_ListPtFiles)->Unit(benchmark::kMillisecond);

// The whole rebuild as the operator sees it: listing, items, layout and the repaint.
void BM_FillTree(benchmark::State& state) {
    tarvell::browser::MyLeftTreeView view;
    view.resize(240, 800);
    view.show();
    view.m_strRootFolder = QFile::decodeName(Folder().Path().c_str());
    view.m_strSelectPath = view.m_strRootFolder + QStringLiteral("/P5000.pt");
    for (auto _ : state) {
        view.RefreshTree();
        // Delivers the events still queued, repaint included, inside the timed loop.
        QCoreApplication::processEvents();
    }
    // A listing that dropped files would look fast, so the result stands only with all 10000 in
    // the model.
    if (view.Tree()->Model()->FileCount() != kFiles)
        state.SkipWithError("not every file listed");
}
BENCHMARK(BM_FillTree)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The QApplication constructor picks the platform plugin, so the default must be set before
    // it; a value already given is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Folder();
    tarvell::bench::CompareTo("BM_FillTree", "BM_BareLoop", 1.5);
    tarvell::bench::CompareTo("BM_ListPtFiles", "BM_BareLoop");
    return tarvell::bench::RunBenchmarks(argc, argv);
}

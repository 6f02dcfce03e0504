#include "Ratio.h"
#include "reportlib/Ferrox.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 2080;
constexpr int kHeight = 2950;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;
constexpr std::uint32_t kGrey = 0xFF505050u;

struct Page {
    std::vector<std::uint32_t> pixels =
        std::vector<std::uint32_t>(static_cast<std::size_t>(kWidth) * kHeight, kWhite);

    void Fill(int x, int y, int w, int h, std::uint32_t argb) {
        for (int row = std::max(y, 0); row < std::min(y + h, kHeight); ++row)
            std::fill_n(pixels.begin() + row * kWidth + x, w, argb);
    }
    FerroxPage View() const { return {kWidth, kHeight, kWidth, pixels.data()}; }
};

// A page as the program makes it: ten report blocks in two columns, each with a thin frame,
// lines of text-like grey marks, axes, a red decaying curve and two blue marker lines.
Page ReportPage() {
    Page page;
    const int blockHeight = kHeight / 5;
    for (int k = 0; k < 10; ++k) {
        const int x0 = k % 2 == 0 ? 0 : 1045;
        const int y0 = (k / 2) * blockHeight;
        const int w = 1035;
        const int h = blockHeight - 10;
        page.Fill(x0, y0, w, 1, kBlack);
        page.Fill(x0, y0 + h - 1, w, 1, kBlack);
        page.Fill(x0, y0, 1, h, kBlack);
        page.Fill(x0 + w - 1, y0, 1, h, kBlack);
        for (int line = 0; line < 4; ++line)
            for (int c = 0; c < 30; ++c)
                page.Fill(x0 + 20 + c * 22 + (c * 7) % 5, y0 + 15 + line * 28, 14, 18, kGrey);
        const int plotTop = y0 + 140;
        const int axis = plotTop + (h - 160) / 2;
        page.Fill(x0 + 20, axis, w - 40, 1, kBlack);
        page.Fill(x0 + 20, plotTop, 1, h - 160, kBlack);
        for (int x = 0; x < w - 40; ++x) {
            const double t = x;
            const double v = std::exp(-t / 250.0) * std::sin(t / 9.0) * (h - 180) / 2.0;
            page.Fill(x0 + 20 + x, axis - static_cast<int>(std::lround(v)), 1, 2, kRed);
        }
        page.Fill(x0 + 80, plotTop, 1, h - 160, kBlue);
        page.Fill(x0 + 700, plotTop, 1, h - 160, kBlue);
    }
    return page;
}

const Page& TheReportPage() {
    static const Page page = ReportPage();
    return page;
}

// One page handed to the library, as the program does once per page: the call compresses it,
// on the caller's thread and the library's own, and spools it.
void BM_DrawPage(benchmark::State& state) {
    const FerroxPage view = TheReportPage().View();
    for (auto _ : state) {
        MG_DrawBMP(&view);
        OpenWord_Tarvell(nullptr); // waits for the page and drops it
    }
    // The document bytes one page costs (the PNG binary in the RTF), from a one-page document.
    const auto path = std::filesystem::temp_directory_path() / "ferrox-bench.doc";
    const std::string name = path.string();
    std::vector<FerroxChar> units(name.begin(), name.end()); // an ASCII path
    units.push_back(0);
    OpenWord_Tarvell(nullptr);
    MG_DrawBMP(&view);
    ColseWord(units.data());
    state.counters["doc_bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_DrawPage)->Unit(benchmark::kMillisecond);

std::vector<png_byte> RgbRows(const Page& page) {
    std::vector<png_byte> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (std::size_t i = 0; i < page.pixels.size(); ++i) {
        rgb[3 * i] = static_cast<png_byte>(page.pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<png_byte>(page.pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<png_byte>(page.pixels[i]);
    }
    return rgb;
}

// Reference: the same page through libpng's simplified writer with its default settings.
void BM_LibpngDefault(benchmark::State& state) {
    const Page& page = TheReportPage();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<png_byte> rgb = RgbRows(page);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = kWidth;
        image.height = kHeight;
        image.format = PNG_FORMAT_RGB;
        png_alloc_size_t size = 0;
        png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
        std::vector<png_byte> png(size);
        if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr))
            state.SkipWithError("libpng failed");
        bytes = size;
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LibpngDefault)->Unit(benchmark::kMillisecond);

// Reference: the page Up-filtered and packed by zlib on one thread at level state.range(0)
// and strategy state.range(1): level 1 with the run-length strategy is what the library used
// through libpng before it wrote its PNGs itself, level 6 zlib's default, for the size.
void BM_ZlibUp(benchmark::State& state) {
    const std::vector<png_byte> rgb = RgbRows(TheReportPage());
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(kWidth);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::vector<png_byte> filtered((rowBytes + 1) * kHeight);
        for (std::size_t y = 0; y < kHeight; ++y) {
            png_byte* out = filtered.data() + y * (rowBytes + 1);
            const png_byte* row = rgb.data() + y * rowBytes;
            out[0] = 2; // Up
            for (std::size_t i = 0; i < rowBytes; ++i)
                out[1 + i] = static_cast<png_byte>(row[i] - (y > 0 ? row[i - rowBytes] : 0));
        }
        z_stream z{};
        deflateInit2(&z, static_cast<int>(state.range(0)), Z_DEFLATED, 15, 8,
                     static_cast<int>(state.range(1)));
        std::vector<png_byte> packed(deflateBound(&z, filtered.size()));
        z.next_in = filtered.data();
        z.avail_in = static_cast<uInt>(filtered.size());
        z.next_out = packed.data();
        z.avail_out = static_cast<uInt>(packed.size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END)
            state.SkipWithError("zlib failed");
        bytes = z.total_out;
        deflateEnd(&z);
        benchmark::DoNotOptimize(packed.data());
    }
    state.counters["zlib_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ZlibUp)
    ->Args({1, Z_RLE})
    ->Args({6, Z_DEFAULT_STRATEGY})
    ->Unit(benchmark::kMillisecond);

// The floor: only the conversion of the page to 24-bit rows.
void BM_ConvertOnly(benchmark::State& state) {
    const Page& page = TheReportPage();
    for (auto _ : state) {
        const std::vector<png_byte> rgb = RgbRows(page);
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(BM_ConvertOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    tarvell::bench::CompareTo("BM_DrawPage", "BM_LibpngDefault", 0.5);
    tarvell::bench::CompareTo("BM_DrawPage", "BM_ZlibUp/1/3", 0.5);
    tarvell::bench::CompareTo("BM_DrawPage", "BM_ZlibUp/6/0");
    tarvell::bench::CompareTo("BM_DrawPage", "BM_ConvertOnly");
    return tarvell::bench::RunBenchmarks(argc, argv);
}

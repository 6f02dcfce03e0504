#pragma once

// Analysed measurement files for the benchmarks that draw report pages, built with the tests'
// file builder (the including target adds tests/ to its include path).
#include "data/FileData.h"
#include "data/TextCodec.h"
#include "report/ReportRenderer.h"
#include "support/PtBuilder.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace tarvell::bench {

// A post struck at the top marker: a ring decaying from the strike, echoes from the ground line
// and from the foot (and the foot's second echo), and the instrument's noise.
inline std::vector<std::int16_t> Waveform(int top, int exposed, int bottom, double gain,
                                          std::uint32_t seed) {
    const auto pulse = [](int i, int at, double amplitude) {
        const double t = i - at;
        return amplitude * std::exp(-t * t / 18.0) * std::sin(2.0 * std::numbers::pi * t / 12.0);
    };
    std::vector<std::int16_t> samples(data::pt::kSamplesPerChannel);
    std::uint32_t noise = seed;
    for (int i = 0; i < static_cast<int>(samples.size()); ++i) {
        double v = 0.0;
        if (i >= top) {
            const double t = i - top;
            v += 9000.0 * std::exp(-t / 60.0) * std::sin(2.0 * std::numbers::pi * t / 14.0);
        }
        v += pulse(i, exposed, 1400.0) + pulse(i, bottom, 3200.0) +
             pulse(i, 2 * bottom - top, 1500.0);
        noise = noise * 1664525u + 1013904223u;
        v += (static_cast<int>(noise >> 22) - 512) * 0.6;
        samples[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(std::clamp(gain * v, -32000.0, 32000.0));
    }
    return samples;
}

// Analysed file `n` as the instrument and the analysis leave it: waveforms on three channels,
// the markers and lengths that go with them, and Chinese report metadata.
inline test::PtBuilder AnalysedFile(int n) {
    test::PtBuilder b;
    const auto gb = [](const char* utf8) {
        return *data::EncodeLegacy(utf8, data::kDefaultCodePage);
    };
    const std::string number = std::to_string(n);
    b.analysedFlag = 1;
    b.waveSpeed = 5100;
    b.selectedChannel = n % 3;
    b.hasReportInfo = 1;
    b.reportStrings = {gb("高速公路护栏立柱埋深检测"), gb("G15沈海高速K102+300段"),
                       gb("左幅-") + number,           "2024-05-17",
                       gb("交通工程检测中心"),         gb("张工")};
    // Metres per sample of the echo's way there and back: 5 µs × 5100 m/s / 2.
    const double metresPerSample = b.sampleInterval * 1e-6 * b.waveSpeed / 2.0;
    for (int c = 0; c < 3; ++c) {
        const auto i = static_cast<std::size_t>(c);
        const int top = 40 + c;
        const int exposed = top + 70 + (n * 13) % 20;
        const int bottom = top + 180 + (n * 37) % 80;
        b.topIndex[i] = top;
        b.exposedIndex[i] = exposed;
        b.bottomIndex[i] = bottom;
        b.totalLength[i] = static_cast<float>((bottom - top) * metresPerSample);
        b.exposedLength[i] = static_cast<float>((exposed - top) * metresPerSample);
        b.embeddedDepth[i] = b.totalLength[i] - b.exposedLength[i];
        b.samples[i] =
            Waveform(top, exposed, bottom, 0.8 + 0.1 * c, static_cast<std::uint32_t>(n * 3 + c));
    }
    return b;
}

// "P<n>.pt", the name of analysed file `n`.
inline std::string AnalysedFileName(int n) {
    // Appended piece by piece: "P" + … makes GCC 12 warn falsely (-Wrestrict) at -O3.
    std::string name = "P";
    name += std::to_string(n);
    name += ".pt";
    return name;
}

// The analysed files 1..files of `folder` as a selection.
inline report::ReportSource AnalysedSelection(const std::string& folder, int files) {
    report::ReportSource source;
    source.folder = folder;
    for (int n = 1; n <= files; ++n)
        source.files.push_back(AnalysedFileName(n));
    return source;
}

// A temporary folder of the analysed files 1..count, removed with everything in it.
class AnalysedFolder {
public:
    explicit AnalysedFolder(int count) {
        for (int n = 1; n <= count; ++n)
            AnalysedFile(n).WriteTo(folder_ / AnalysedFileName(n));
    }
    // The folder, without the trailing separator.
    std::string Path() const {
        std::string path = folder_ / "";
        path.pop_back();
        return path;
    }
    std::string operator/(const std::string& name) const { return folder_ / name; }

private:
    test::TempFolder folder_;
};

} // namespace tarvell::bench

// tarvell-wavemodel: writes the .pt files of a range of seeds of the frequency-domain post model
// and a CSV of what is true of each, so the suggested bottom can be judged on posts it was never
// tuned on.
#include "wavemodel/WaveModel.h"

#include "data/PtLayout.h"
#include "gen/PtImage.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

namespace pt = tarvell::data::pt;
using namespace tarvell::wavemodel;

// A raw string literal, so the view's data() ends in a zero byte, which the fputs in main relies
// on. The column list in it has to follow the CSV header and row format below.
constexpr std::string_view kUsage =
    R"(Usage: tarvell-wavemodel [--first N] [--count K] [--frozen] --out DIR

Simulates the posts of seeds N .. N+K-1 (1 and 1 unless told) with the frequency-domain model
(the damped wave equation on a chain of impedance segments, struck three times) and writes each
as DIR/W<seed>.pt, as the instrument's file holds it, with DIR/posts.csv: seed, toe kind, record
kind, material, shape, true length, exposed length, the exposed length typed in, true and
recorded wave speed, interval, sample count, bracket, cap, splice and footing depths (empty when
absent) and each channel's toe echo over the noise. --frozen writes the frozen evaluation set,
seeds 7000001 .. 7000400; development uses seeds below it.
)";

// Lays the record out in a PtImage in memory and writes it in one go; false means the file could
// not be opened, written or closed. Each of the three channels must hold at least sampleCount
// samples, as the copy loop doesn't check.
bool WriteFile(const tarvell::data::FileData& r, const std::string& name, const std::string& path) {
    tarvell::gen::PtImage image;
    image.PutI32(pt::kHighPass, 10);
    image.PutI32(pt::kLowPass, 10000);
    image.PutI32(pt::kSampleInterval, r.sampleInterval);
    image.PutI32(pt::kSampleCount, r.sampleCount);
    image.PutI32(pt::kDeviceWaveSpeed, r.waveSpeed);
    image.PutF32(pt::kExposedLengthHint, r.exposedLengthHint);
    // PutZeroTerminated returns the offset where the next item goes, so the name follows the first
    // string directly and the three integers after it move with the name's length.
    std::size_t at = image.PutZeroTerminated(pt::kInstrumentStrings, "wavemodel");
    at = image.PutZeroTerminated(at, name);
    // Constants rather than the clock, so a seed's file doesn't depend on the day it is written.
    for (const std::int32_t part : {2026, 1, 1}) {
        image.PutI32(at, part);
        at += 4;
    }
    for (int c = 0; c < 3; ++c) {
        const auto& samples = r.rawSamples[static_cast<std::size_t>(c)];
        for (int k = 0; k < r.sampleCount; ++k) {
            // Samples are 16 bits wide, hence two bytes a step: sample 3 of a channel starts 6
            // bytes past its offset.
            image.PutI16(pt::SamplesOffset(c) + 2 * static_cast<std::size_t>(k),
                         samples[static_cast<std::size_t>(k)]);
        }
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const auto bytes = image.Bytes();
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so the state has to be tested after it for a late
    // write error to count.
    file.close();
    return static_cast<bool>(file);
}

// The CSV cell of a depth that may be absent.
std::string Depth(bool present, double depth) {
    // An empty cell keeps "absent" apart from a true depth of zero, which prints as 0.0000.
    if (!present) {
        return "";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", depth);
    return text;
}

// Accepts a value only if the whole of it is an unsigned decimal number: "12x" stops before the x,
// "-1" and an empty value match nothing, and one too large for 64 bits gives an error code.
bool ParseCount(std::string_view value, std::uint64_t& out) {
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
    return ec == std::errc{} && end == value.data() + value.size();
}

} // namespace

// Returns 2 for a bad command line, before anything is created, and 1 when a directory or file
// can't be written.
int main(int argc, char** argv) {
    std::string out;
    std::uint64_t first = 1;
    std::uint64_t count = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--help" || name == "-h") {
            std::fputs(kUsage.data(), stdout);
            return 0;
        }
        if (name == "--frozen") {
            // Options apply in order, so a later --first or --count overrides this: --frozen
            // --count 10 gives the first ten frozen seeds.
            first = kFrozenFirstSeed;
            count = kFrozenPosts;
            continue;
        }
        // Options from here on take a value.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "tarvell-wavemodel: missing value after %s\n", argv[i]);
            return 2;
        }
        const std::string_view value = argv[++i];
        if (name == "--out") {
            out = value;
        } else if (name == "--first" || name == "--count") {
            // Both branches are lvalues of the same type, so the conditional passes first or count
            // itself by reference.
            if (!ParseCount(value, name == "--first" ? first : count)) {
                std::fprintf(stderr, "tarvell-wavemodel: invalid number %s\n", argv[i]);
                return 2;
            }
        } else {
            // i has already moved on to the value, so the option's name is one back.
            std::fprintf(stderr, "tarvell-wavemodel: unknown option %s (see --help)\n",
                         argv[i - 1]);
            return 2;
        }
    }
    if (out.empty()) {
        std::fputs("tarvell-wavemodel: --out DIR is required (see --help)\n", stderr);
        return 2;
    }
    std::error_code error;
    // With the error_code overload a failure is reported below instead of thrown; a directory that
    // already exists is no error.
    std::filesystem::create_directories(out, error);
    if (error) {
        std::fprintf(stderr, "tarvell-wavemodel: cannot create %s: %s\n", out.c_str(),
                     error.message().c_str());
        return 1;
    }
    const std::string csvPath = out + "/posts.csv";
    std::FILE* csv = std::fopen(csvPath.c_str(), "w");
    if (csv == nullptr) {
        std::fprintf(stderr, "tarvell-wavemodel: cannot write %s\n", csvPath.c_str());
        return 1;
    }
    std::fputs("seed,toe,record,material,shape,length,exposed,exposed_hint,wave_speed,"
               "recorded_wave_speed,interval_us,samples,bracket_depth,cap,splice_depth,"
               "footing_depth,toe_echo_over_noise_1,toe_echo_over_noise_2,toe_echo_over_noise_3\n",
               csv);
    int status = 0;
    // The end is exclusive: first 5 and count 3 give seeds 5, 6 and 7, and a count of 0 leaves a
    // CSV with only its header.
    for (std::uint64_t seed = first; seed < first + count; ++seed) {
        const PostTest test = Simulate(seed);
        const Post& p = test.post;
        // Appended piece by piece: "W" + … makes GCC 12 warn falsely (-Wrestrict) at -O3.
        std::string name = "W";
        name += std::to_string(seed);
        if (!WriteFile(*MakeRecord(test), name, out + "/" + name + ".pt")) {
            std::fprintf(stderr, "tarvell-wavemodel: cannot write %s/%s.pt\n", out.c_str(),
                         name.c_str());
            // One failed file doesn't end the run: the seed still gets its row and the later seeds
            // are still written, but the exit code tells of it.
            status = 1;
        }
        // The order must match the header above. The strings from Depth are temporaries that live
        // until the call ends, so their c_str() pointers hold. The footing cell is the depth of
        // the concrete's top: a 2.5 m post with a footingDepth of 0.6 gives 1.9000.
        std::fprintf(
            csv, "%llu,%s,%s,%s,%s,%.4f,%.4f,%.2f,%.1f,%.0f,%d,%d,%s,%d,%s,%s,%.2f,%.2f,%.2f\n",
            static_cast<unsigned long long>(seed), ToeKindName(p.toe), RecordKindName(test.record),
            MaterialName(p.material), ShapeName(p.shape), p.length, p.exposed, p.exposedHint,
            p.waveSpeed, p.recordedWaveSpeed, p.intervalUs, p.sampleCount,
            Depth(p.bracket, p.bracketDepth).c_str(), p.cap ? 1 : 0,
            Depth(p.splice.has_value(), p.splice ? p.splice->depth : 0.0).c_str(),
            Depth(p.toe == ToeKind::Footing, p.length - p.footingDepth).c_str(),
            test.channels[0].toeEchoOverNoise, test.channels[1].toeEchoOverNoise,
            test.channels[2].toeEchoOverNoise);
    }
    // Rows may sit in the stream's buffer until now, so a full disk may only show here.
    if (std::fclose(csv) != 0) {
        std::fprintf(stderr, "tarvell-wavemodel: cannot write %s\n", csvPath.c_str());
        status = 1;
    }
    return status;
}

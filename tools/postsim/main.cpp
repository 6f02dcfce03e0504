// tarvell-postsim: writes the .pt file of one post of the lumped-mass model and prints what is
// true of it, so the suggested bottom can be tried on posts unlike tarvell-gen's.
#include "postsim/PostSim.h"

#include "data/PtLayout.h"
#include "gen/PtImage.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace {

namespace pt = tarvell::data::pt;
using namespace tarvell::postsim;

constexpr std::string_view kUsage = R"(Usage: tarvell-postsim --seed N --out FILE

Simulates one post of seed N (a chain of masses and springs in soil, struck three times) and
writes its three blows as an instrument's .pt file, at the post's true wave speed. Prints the
true length, the wave speed, the material, the section change if any, and each channel's toe
echo over the noise. Seeds from 900001 to 900300 are the frozen evaluation set.
)";

// Builds the whole file as an in-memory image through PtImage and then writes it in one call. A
// true result means that opening, writing and the final flush all succeeded.
bool WriteFile(const PostTest& test, const std::string& path) {
    tarvell::gen::PtImage image;
    const Post& p = test.post;
    image.PutI32(pt::kHighPass, 10);
    image.PutI32(pt::kLowPass, 10000);
    image.PutI32(pt::kSampleInterval, p.intervalUs);
    image.PutI32(pt::kSampleCount, p.sampleCount);
    image.PutI32(pt::kDeviceWaveSpeed, static_cast<std::int32_t>(std::lround(p.waveSpeed)));
    image.PutF32(pt::kExposedLengthHint, static_cast<float>(p.exposed));
    // PutZeroTerminated returns the offset from which the next item is written, so the name and
    // the three integers after it have no fixed place: they move with the length of the strings
    // before them.
    std::size_t at = image.PutZeroTerminated(pt::kInstrumentStrings, "postsim");
    // Appended piece by piece: "S" + … makes GCC 12 warn falsely (-Wrestrict) at -O3.
    std::string name = "S";
    name += std::to_string(p.seed);
    at = image.PutZeroTerminated(at, name);
    for (const std::int32_t part : {2025, 1, 1}) {
        image.PutI32(at, part);
        at += 4;
    }
    for (int c = 0; c < 3; ++c) {
        const auto& samples = test.channels[static_cast<std::size_t>(c)].samples;
        for (std::size_t k = 0; k < samples.size(); ++k) {
            // Samples are 16-bit, so sample k lies 2 * k bytes into its channel's block: sample
            // 100 is at byte 200.
            image.PutI16(pt::SamplesOffset(c) + 2 * k, samples[k]);
        }
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const auto bytes = image.Bytes();
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Closing before the state is tested forces the buffered bytes out, so a disk that fills up on
    // the last flush is reported as a failure too.
    file.close();
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char** argv) {
    std::string out;
    std::uint64_t seed = 0;
    bool haveSeed = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        // Help is handled before the check for a following value, because it takes none and may
        // well be the last argument.
        if (name == "--help" || name == "-h") {
            std::fputs(kUsage.data(), stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "tarvell-postsim: missing value after %s\n", argv[i]);
            return 2;
        }
        const std::string_view value = argv[++i];
        if (name == "--out") {
            out = value;
        } else if (name == "--seed") {
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seed);
            // The whole value must be digits that fit 64 bits. "12x" parses as 12 but stops short
            // of the end, and "-1" or a number too large sets ec, so each of these is refused.
            haveSeed = ec == std::errc{} && end == value.data() + value.size();
            if (!haveSeed) {
                std::fprintf(stderr, "tarvell-postsim: invalid seed %s\n", argv[i]);
                return 2;
            }
        } else {
            // i has already moved on to the value, so the option's own name is at i - 1.
            std::fprintf(stderr, "tarvell-postsim: unknown option %s (see --help)\n", argv[i - 1]);
            return 2;
        }
    }
    if (out.empty() || !haveSeed) {
        std::fputs("tarvell-postsim: --seed N and --out FILE are required (see --help)\n", stderr);
        return 2;
    }
    // This overload leaves measureToeEcho at its default of true, which the echo figures printed
    // at the end depend on.
    const PostTest test = Simulate(seed);
    // The truth line is printed only once the file is written. Exit code 1 means the file failed,
    // 2 a bad command line.
    if (!WriteFile(test, out)) {
        std::fprintf(stderr, "tarvell-postsim: cannot write %s\n", out.c_str());
        return 1;
    }
    const Post& p = test.post;
    std::printf("length=%.4f speed=%.0f material=%s interval=%d samples=%d", p.length,
                std::round(p.waveSpeed), p.material == Material::Steel ? "steel" : "concrete",
                p.intervalUs, p.sampleCount);
    if (p.section) {
        std::printf(" section=%.3f+%.3f@%.2f", p.section->depth, p.section->length,
                    p.section->areaRatio);
    }
    std::printf(" toe_echo_over_noise=%.1f,%.1f,%.1f\n", test.channels[0].toeEchoOverNoise,
                test.channels[1].toeEchoOverNoise, test.channels[2].toeEchoOverNoise);
    return 0;
}

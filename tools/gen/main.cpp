// tarvell-gen: writes one synthetic .pt measurement file of a guardrail post.
#include "gen/Analysis.h"
#include "gen/PostSignal.h"
#include "gen/PtImage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvell::gen {
namespace {

constexpr std::string_view kUsage = R"(Usage: tarvell-gen --out FILE [options]

Synthesises one .pt file of a post struck at its top: the incident pulse, the ground-line
echo and the bottom echoes every 2L/V, on three channels that differ like three blows.

The post and the recording
  --length M          total length of the post (default 2.2)
  --exposed M         length above the ground line (default 0.8)
  --speed M/S         wave speed in the post (default 5100)
  --soil S            soil stiffness relative to a medium soil, 0.2..5 (default 1): stiffer
                      soil echoes more at the ground line and weakens and widens the bottom echo
  --interval US       sampling interval in microseconds, 1..100 (default 10)
  --samples N         samples per channel, 512 or 1024 (default 1024)
  --seed N            seed of the blows and the noise (default 1)
  --noise MV          noise of every channel, standard deviation in mV (default: 3..8 per blow)
Instrument header
  --project TEXT      ASCII project name (default "Project")
  --post TEXT         ASCII post name (default "P1")
  --date YYYY-MM-DD   test date (default 2024-05-12)
  --high-pass HZ      (default 10)   --low-pass HZ (default 10000)
  --device-speed M/S  wave speed set on the instrument (default: --speed rounded)
  --exposed-hint M    exposed length typed on the instrument (default: --exposed)
Already analysed (markers on the true arrivals, results as the program computes them)
  --analysed CHANNEL  selected channel 0..2 (or -1 for none); sets the analysis flag
  --filter HZ         saved filter cut-off of every channel (default 10000)
  --amplitude MV      saved amplitude full scale of every channel (default 1700)
Report metadata (UTF-8 in, GB18030 in the file; any of them sets the metadata flag)
  --title T --report-project P --report-post-no N --test-time T --unit U --inspector I
Instrument post number that replaces the report's
  --post-no-override TEXT   ASCII, at most 17 bytes
)";

// The six report metadata values in the order the file holds them.
constexpr std::array<std::string_view, 6> kReportOptions{
    "--title", "--report-project", "--report-post-no", "--test-time", "--unit", "--inspector"};

// Command-line settings with their defaults. The optional members keep "not given" apart from a
// given value, because Generate derives a fallback or leaves out a whole block when they are
// empty.
struct Options {
    std::string out;
    PostModel post;
    std::string project = "Project";
    std::string postName = "P1";
    std::array<int, 3> date{2024, 5, 12};
    int highPass = 10;
    int lowPass = 10000;
    std::optional<int> deviceSpeed;
    std::optional<double> exposedHint;
    std::optional<int> selectedChannel;
    int filterHz = 10000;
    int amplitudeMv = 1700;
    std::map<std::string, std::string> report; // option name -> UTF-8 value
    std::optional<std::string> postNoOverride;
};

// Returns false so that a caller can print the reason and give up in one return statement.
bool Fail(const std::string& message) {
    std::cerr << "tarvell-gen: " << message << '\n';
    return false;
}

// The whole text has to be consumed, so "10us", an empty value and a leading space are all
// rejected. `out` may already be overwritten when this returns false, as with the 10 of "10us".
template <class T> bool ParseNumber(std::string_view text, T& out) {
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc{} && ptr == end;
}

// The cast matters where char is signed: a byte such as 0xE4 would be negative there and slip
// under the 0x7F limit.
bool IsAscii(std::string_view text) {
    for (char ch : text) {
        if (static_cast<unsigned char>(ch) > 0x7F) {
            return false;
        }
    }
    return true;
}

// The length and both dashes are checked first, which keeps the fixed substr positions within the
// text.
bool ParseDate(std::string_view text, std::array<int, 3>& date) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    return ParseNumber(text.substr(0, 4), date[0]) && ParseNumber(text.substr(5, 2), date[1]) &&
           ParseNumber(text.substr(8, 2), date[2]) && date[0] >= 1900 && date[1] >= 1 &&
           date[1] <= 12 && date[2] >= 1 && date[2] <= 31;
}

// Returns false after printing the reason; `help` is set for --help.
bool ParseOptions(int argc, char** argv, Options& o, bool& help) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        // Help is tested before a value is demanded, since it takes none. It also ends parsing at
        // once, so --out is not required with it, but a bad option standing earlier still fails
        // first.
        if (name == "--help" || name == "-h") {
            help = true;
            return true;
        }
        if (i + 1 >= argc) {
            return Fail("missing value after " + std::string(name));
        }
        // The next argument is taken as the value whatever it looks like, which lets "--analysed
        // -1" through. The increment makes the loop step over it.
        const std::string_view value = argv[++i];
        bool ok = true;
        if (name == "--out") {
            o.out = value;
        } else if (name == "--length") {
            ok = ParseNumber(value, o.post.totalLength) && o.post.totalLength > 0.0;
        } else if (name == "--exposed") {
            ok = ParseNumber(value, o.post.exposedLength) && o.post.exposedLength >= 0.0;
        } else if (name == "--speed") {
            ok = ParseNumber(value, o.post.waveSpeed) && o.post.waveSpeed >= 100.0;
        } else if (name == "--soil") {
            ok = ParseNumber(value, o.post.soilStiffness) && o.post.soilStiffness >= 0.2 &&
                 o.post.soilStiffness <= 5.0;
        } else if (name == "--noise") {
            // Parsed into a local because from_chars needs a plain number, not an optional. An
            // explicit 0 counts as set and gives a noiseless record instead of the drawn noise.
            double noise = 0.0;
            ok = ParseNumber(value, noise) && noise >= 0.0 && noise <= 10000.0;
            o.post.noiseMv = noise;
        } else if (name == "--interval") {
            ok = ParseNumber(value, o.post.intervalUs) && o.post.intervalUs >= 1 &&
                 o.post.intervalUs <= 100;
        } else if (name == "--samples") {
            ok = ParseNumber(value, o.post.sampleCount) &&
                 (o.post.sampleCount == 512 || o.post.sampleCount == 1024);
        } else if (name == "--seed") {
            ok = ParseNumber(value, o.post.seed);
        } else if (name == "--project") {
            o.project = value;
            ok = IsAscii(value);
        } else if (name == "--post") {
            o.postName = value;
            ok = IsAscii(value);
        } else if (name == "--date") {
            ok = ParseDate(value, o.date);
        } else if (name == "--high-pass") {
            ok = ParseNumber(value, o.highPass);
        } else if (name == "--low-pass") {
            ok = ParseNumber(value, o.lowPass);
        } else if (name == "--device-speed") {
            int speed = 0;
            ok = ParseNumber(value, speed);
            o.deviceSpeed = speed;
        } else if (name == "--exposed-hint") {
            double hint = 0.0;
            ok = ParseNumber(value, hint);
            o.exposedHint = hint;
        } else if (name == "--analysed") {
            int channel = 0;
            ok = ParseNumber(value, channel) && channel >= -1 && channel <= 2;
            o.selectedChannel = channel;
        } else if (name == "--filter") {
            ok = ParseNumber(value, o.filterHz);
        } else if (name == "--amplitude") {
            ok = ParseNumber(value, o.amplitudeMv);
        } else if (name == "--post-no-override") {
            o.postNoOverride = std::string(value);
            // The text starts at byte 494, so 17 bytes and the terminator end at 511, just before
            // the instrument header at 512.
            ok = IsAscii(value) && value.size() <= 17;
        } else if (std::find(kReportOptions.begin(), kReportOptions.end(), name) !=
                   kReportOptions.end()) {
            // Presence in the map is what counts later: an empty value still switches the metadata
            // block on. A repeated option replaces the earlier value.
            o.report[std::string(name)] = value;
        } else {
            return Fail("unknown option " + std::string(name) + " (see --help)");
        }
        if (!ok) {
            return Fail("invalid value for " + std::string(name) + ": " + std::string(value));
        }
    }
    if (o.out.empty()) {
        return Fail("--out FILE is required (see --help)");
    }
    // Compared after the loop because the options come in any order and either length may be a
    // default. "--length 0.7" alone fails here, against the default exposed length of 0.8.
    if (o.post.exposedLength >= o.post.totalLength) {
        return Fail("the exposed length must be shorter than the total length");
    }
    return true;
}

// Converts one metadata value, or returns nullopt when the converter is unavailable or the input
// is not valid UTF-8. Empty input gives an empty string.
std::optional<std::string> ToGb18030(const std::string& utf8) {
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::string in = utf8;
    // A GB18030 character takes at most 4 bytes and a UTF-8 one at least 1, so four times the
    // input is enough for one call without a retry loop.
    std::string out(in.size() * 4 + 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // Closed before the result is examined, so the failure path releases the descriptor too.
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    // outLeft is the unused tail. A 3-byte Chinese character that encodes to 2 bytes gets a
    // 16-byte buffer, leaves 14 and is cut to 2.
    out.resize(out.size() - outLeft);
    return out;
}

// Writes the flag at 200, then the six values back to back as zero-terminated strings. On failure
// the image is left half filled, which is harmless because Generate then returns before it opens
// the output file.
bool WriteReportInfo(const Options& o, PtImage& image) {
    image.PutI32(200, 1);
    std::size_t offset = 204;
    for (const std::string_view key : kReportOptions) {
        const auto it = o.report.find(std::string(key));
        // A missing value is written as an empty string, since the strings have no labels and a
        // reader can tell them apart only by their order.
        const auto encoded = ToGb18030(it == o.report.end() ? std::string{} : it->second);
        if (!encoded) {
            return Fail("cannot encode " + std::string(key) + " as GB18030");
        }
        // Byte 490 holds the override flag, so the last terminator may land on 489 at most. A
        // first value of 255 bytes moves the offset from 204 to 460 and leaves 30 bytes for the
        // other five, terminators included.
        if (encoded->size() > 255 || offset + encoded->size() + 1 > 490) {
            return Fail("the report metadata does not fit in bytes 204..489");
        }
        offset = image.PutZeroTerminated(offset, *encoded);
    }
    return true;
}

// Fills the image completely before the output is opened, so an option that does not fit leaves an
// existing file untouched. Blocks that are not requested stay zero.
bool Generate(const Options& o) {
    const PostModel& post = o.post;
    const int deviceSpeed = o.deviceSpeed.value_or(static_cast<int>(std::lround(post.waveSpeed)));
    // Drawn once and used for both the markers and the samples, so that the markers match the
    // pulses in the recorded signal.
    const auto blows = DrawBlows(post);
    PtImage image;

    // Tests whether the option was given, not its value: -1 also writes the results and the flag,
    // with -1 stored as the selected channel.
    if (o.selectedChannel) {
        for (int c = 0; c < 3; ++c) {
            // Uses the instrument's speed, not the true one. An echo 86 samples after the start at
            // 10 us measures 2.193 m with 5100 m/s, but 2.150 m with 5000 m/s.
            const auto r = AnalyseChannel(post, blows[c], deviceSpeed);
            // The three per-channel tables fill 4..39, 40..75 and 80..127. The analysis flag at 76
            // sits between the last two, so a changed stride would run into a neighbour.
            const std::size_t markers = 4 + 12 * c;
            image.PutI32(markers, r.topIndex);
            image.PutI32(markers + 4, r.exposedIndex);
            image.PutI32(markers + 8, r.bottomIndex);
            const std::size_t lengths = 40 + 12 * c;
            image.PutF32(lengths, r.totalLength);
            image.PutF32(lengths + 4, r.exposedLength);
            image.PutF32(lengths + 8, r.embeddedDepth);
            const std::size_t words = 80 + 16 * c;
            image.PutI32(words, r.topTime);
            image.PutI32(words + 4, r.bottomTime);
            image.PutI32(words + 8, o.filterHz);
            image.PutI32(words + 12, o.amplitudeMv);
        }
        image.PutI32(76, 1);
        image.PutI32(128, *o.selectedChannel);
        image.PutI32(132, deviceSpeed);
    }
    if (!o.report.empty() && !WriteReportInfo(o, image)) {
        return false;
    }
    // Independent of the report block: without report options the bytes from 200 to 489 stay zero
    // and this part is still written.
    if (o.postNoOverride) {
        image.PutI32(490, 1);
        image.PutZeroTerminated(494, *o.postNoOverride);
    }

    // Instrument header; the meaning of the device words is the instrument's own.
    image.PutI32(512, o.highPass);
    image.PutI32(516, o.lowPass);
    image.PutI32(520, post.intervalUs);
    image.PutI32(524, post.sampleCount);
    image.PutI32(528, 3); // channels armed
    image.PutI32(532, 2); // gain step
    image.PutI32(536, 0);
    image.PutI32(540, 200); // trigger level
    image.PutI32(544, deviceSpeed);
    image.PutI32(548, 0);
    image.PutI32(552, 1);
    // The typed length reaches the header alone; the signal and the markers keep using the post's
    // own exposed length.
    image.PutF32(556, static_cast<float>(o.exposedHint.value_or(post.exposedLength)));
    image.PutI32(560, 0);
    // Two terminators and the 12 date bytes have to end before the samples at 1024, which leaves
    // 446 bytes for both names together.
    if (564 + o.project.size() + 1 + o.postName.size() + 1 + 12 > 1024) {
        return Fail("project and post name are too long for the header");
    }
    std::size_t offset = image.PutZeroTerminated(564, o.project);
    offset = image.PutZeroTerminated(offset, o.postName);
    // The date follows the names directly, so its position depends on their lengths. "Project" and
    // "P1" put the year at 575, the month at 579 and the day at 583; PutI32 stores single bytes,
    // so the odd offsets do no harm.
    for (int part : o.date) {
        image.PutI32(offset, part);
        offset += 4;
    }

    // The file always holds 1024 sample slots per channel; a shorter record leaves zeros.
    for (int c = 0; c < 3; ++c) {
        const auto samples = SynthesiseChannel(post, blows[c]);
        for (std::size_t k = 0; k < samples.size(); ++k) {
            // Each channel owns 2048 bytes and the third ends at 7168, exactly the image size.
            // With 512 samples, channel 1 fills 3072..4095 and leaves 4096..5119 zero.
            image.PutI16(1024 + 2048 * c + 2 * k, samples[k]);
        }
    }

    std::ofstream file(o.out, std::ios::binary | std::ios::trunc);
    const auto bytes = image.Bytes();
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the test below also catches errors that appear only
    // then. A failed open shows up there as well, because the stream stays in its failed state.
    file.close();
    if (!file) {
        return Fail("cannot write " + o.out);
    }
    return true;
}

} // namespace
} // namespace tarvell::gen

int main(int argc, char** argv) {
    tarvell::gen::Options options;
    bool help = false;
    if (!tarvell::gen::ParseOptions(argc, argv, options, help)) {
        // Exit status 2 means a bad command line and 1 means that generating or writing failed.
        // The reason has already been printed to standard error by then.
        return 2;
    }
    if (help) {
        std::cout << tarvell::gen::kUsage;
        return 0;
    }
    return tarvell::gen::Generate(options) ? 0 : 1;
}

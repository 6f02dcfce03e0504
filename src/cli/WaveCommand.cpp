/*
 * Prints one channel of a measurement file as CSV, with recorded samples, low-pass output and
 * display spectrum side by side. The arguments are checked in full before the file is opened, and
 * the file is loaded before any CSV is printed, so a refused call or a failed load leaves no
 * partial table. From there the data runs one way: record to filter buffer, a copy of it to the
 * transform, then both buffers to the rows.
 */
#include "cli/CliSupport.h"
#include "cli/Commands.h"

#include "data/FileData.h"
#include "dsp/Filter.h"
#include "dsp/Spectrum.h"

#include <array>
#include <ostream>

namespace tarvell::cli {

namespace {

constexpr std::string_view kHelp =
    R"(Usage: tarvell-cli wave [--channel C] [--filter HZ] FILE

Writes one channel of a measurement file as CSV: a first line
  # peak_hz=P resolution_hz=R
with the spectrum's peak frequency and bin width, then the header
  index,raw,filtered,spectrum
and one row per sample: the recorded sample, the low-pass output and the display spectrum of
the filtered samples (-16383 for no amplitude up to 16384 at the peak), as the program
computes them.

  --channel C   channel 0, 1 or 2 (default: the file's selected channel, else 0)
  --filter HZ   low-pass cut-off in Hz (default: the channel's own); 0 or less: no filtering
)";

} // namespace

int RunWave(Args args, std::ostream& out, std::ostream& err) {
    static constexpr std::array<OptionDef, 2> kOptions{{{"--channel", true}, {"--filter", true}}};
    ParsedArgs parsed;
    if (const auto problem = ParseArgs(args, kOptions, parsed)) {
        return UsageError(err, "wave", *problem);
    }
    if (parsed.help) {
        out << kHelp;
        return kExitOk;
    }
    if (parsed.operands.size() != 1) {
        return UsageError(err, "wave", "需要恰好一个文件");
    }
    std::optional<std::int32_t> channel;
    if (parsed.Has("--channel")) {
        channel = ParseInt32(parsed.Value("--channel"));
        if (!channel || *channel < 0 || *channel >= data::kChannels) {
            return UsageError(err, "wave", "--channel 须为 0、1 或 2");
        }
    }
    // Any integer passes, 0 and negatives included, since they ask for no filtering; only an
    // absent option falls back to the channel's own cut-off.
    std::optional<std::int32_t> cutoff;
    if (parsed.Has("--filter")) {
        cutoff = ParseInt32(parsed.Value("--filter"));
        if (!cutoff) {
            return UsageError(err, "wave", "--filter 须为整数赫兹");
        }
    }

    const std::string& path = parsed.operands.front();
    data::FileData record;
    if (const auto status = record.LoadFromFile(path); !status) {
        ReportFailure(err, path, status.error(), true);
        return kExitFailed;
    }
    // A record with no chosen channel holds -1, which cannot index the arrays, so channel 0 is
    // taken; a given --channel wins whatever the record says.
    const int c =
        channel.value_or(record.selectedChannel >= 0 && record.selectedChannel < data::kChannels
                             ? record.selectedChannel
                             : 0);
    // ParsePt refuses counts outside 1 to 1024, so the row loop stays inside the buffers.
    const std::int32_t n = record.sampleCount;

    // The spectrum view's sequence: filter into a 1024 buffer, copy it, transform the copy.
    std::array<std::int16_t, dsp::kWorkSamples> filtered{};
    dsp::FilterChannelToBuffer(record, c, cutoff.value_or(record.channelFilter[c]), filtered);
    // The transform overwrites its input, and the rows below still need the filtered samples.
    std::array<std::int16_t, dsp::kWorkSamples> spectrum = filtered;
    const auto pair = dsp::ComputeSpectrum(spectrum, n, static_cast<float>(record.sampleInterval));

    out << "# peak_hz=" << FormatFloat(pair.peakHz)
        << " resolution_hz=" << FormatFloat(pair.resolutionHz) << '\n'
        << "index,raw,filtered,spectrum\n";
    const auto& raw = record.rawSamples[c];
    for (std::int32_t k = 0; k < n; ++k) {
        out << k << ',' << raw[k] << ',' << filtered[k] << ',' << spectrum[k] << '\n';
    }
    return kExitOk;
}

} // namespace tarvell::cli

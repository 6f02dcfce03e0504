#pragma once

#include "FileData.h"
#include "Result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarvell::data {

// The analysis of one channel: markers, filter, amplitude and results. The view, its undo
// history and the analysis save all carry it in this form.
struct ChannelAnalysis {
    std::int32_t topIndex = 0;
    std::int32_t exposedIndex = 0;
    std::int32_t bottomIndex = 0;
    // An index whose flag is 0 is kept (an undo puts it back) but saved as 0.
    std::int32_t topSet = 0;
    std::int32_t exposedSet = 0;
    std::int32_t bottomSet = 0;
    std::int32_t filterHz = 0;
    std::int32_t amplitudeFullScale = 0;
    float totalLength = 0.0f;
    float exposedLength = 0.0f;
    float embeddedDepth = 0.0f;
    std::int32_t topTime = 0;
    std::int32_t bottomTime = 0;
    // The lengths compare by their bits: a NaN read from a file is no change.
    bool operator==(const ChannelAnalysis& other) const;
};

// Everything the analysis save puts into bytes 4..135.
struct AnalysisBlock {
    std::array<ChannelAnalysis, kChannels> channels{};
    std::int32_t selectedChannel = -1;
    std::int32_t waveSpeed = 0;
};

// Copies `sourcePath` to `destPath` with bytes 4..135 replaced by `block`; every other byte is
// the source's. The destination may be the source itself (by any spelling), which is then
// patched under its lock (PatchFile), ordered against every other writer of it. A source is read
// under its lock too. On failure the destination is left as it was.
//
// With `expectedRecording` (the image the record was loaded from), the source's recording is
// compared with it under the lock, right before the write: a file that holds another recording
// (SameRecording) is refused as RecordingChanged and keeps every byte.
Status SaveAnalysisAs(const std::string& sourcePath, const std::string& destPath,
                      const AnalysisBlock& block,
                      std::span<const std::uint8_t> expectedRecording = {});

// The same from a file's bytes already in memory (the image it was loaded from), for a source
// that is no longer on disk: `image` with bytes 4..135 replaced by `block`, written to `destPath`,
// which the user chose (OverwriteFile).
Status SaveAnalysisImage(std::span<const std::uint8_t> image, const std::string& destPath,
                         const AnalysisBlock& block);

// Whether two file images hold the same recording: the instrument's header and samples (bytes
// 512 to the end), which no save of the program changes. Another test copied over an open file
// under the same name differs there, whatever its analysis bytes hold.
bool SameRecording(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// Writes the report metadata into the image of a measurement file (flag at 200, strings from
// 204). Only an image that loads as a measurement file (the checks of LoadFromFile) is patched;
// anything else is refused with the reason (BadFormat), as are values that do not fit
// (DoesNotFit). The image is unchanged when refused.
Status PatchReportInfo(std::vector<std::uint8_t>& image, const ReportInfo& info,
                       const std::string& codePage = kDefaultCodePage);

// PatchReportInfo on the file at `path`, read and replaced under its lock (PatchFile); a file
// that is refused keeps every byte.
Status SaveReportInfo(const std::string& path, const ReportInfo& info,
                      const std::string& codePage = kDefaultCodePage);

// Outcome of a batch save: how many files were written before the first failure, and that failure.
struct BatchOutcome {
    std::size_t saved = 0;
    std::optional<Error> failure; // set when the batch stopped early
    std::size_t failedIndex = 0;  // index into the list of the failing file
};

// Saves `info` into each file in order, each as SaveReportInfo does; each file's own fileText
// (when not empty), read under the same lock, is written as its post number. Stops at the first
// failure.
BatchOutcome SaveReportInfoBatch(std::span<const std::string> paths, const ReportInfo& info,
                                 const std::string& codePage = kDefaultCodePage);

// The metadata block bytes (from offset 204) for `info`, or why it does not fit (a code page
// that CheckLegacyCodePage refuses included).
Result<std::vector<std::uint8_t>> EncodeReportInfo(const ReportInfo& info,
                                                   const std::string& codePage = kDefaultCodePage);

} // namespace tarvell::data

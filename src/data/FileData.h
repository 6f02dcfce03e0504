#pragma once

#include "Result.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvell::data {

constexpr int kChannels = 3;
constexpr int kSlotsPerChannel = 2048; // room per channel; a file fills the first 1024
constexpr int kSamplesInFile = 1024;
constexpr std::size_t kPtFileSize = 7168;
constexpr const char* kDefaultCodePage = "GB18030";

// Calendar date of a test; all zero when the record holds none.
struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const Date&) const = default;
};

// The six lines of report metadata kept in a file, as UTF-8.
struct ReportInfo {
    std::string title;
    std::string project;
    std::string postNo;
    std::string testTime;
    std::string unit;
    std::string inspector;
    bool operator==(const ReportInfo&) const = default;
};

using ChannelSamples = std::array<std::int16_t, kSlotsPerChannel>;

// One test of one post: instrument header, three signals, analysis results and report metadata.
struct FileData {
    std::int32_t highPass = 0;
    std::int32_t lowPass = 0;
    std::int32_t sampleInterval = 0;
    std::int32_t sampleCount = 0;
    std::int32_t deviceParam1 = 0;
    std::int32_t deviceParam2 = 0;
    std::int32_t deviceParam3 = 0;
    std::int32_t deviceParam4 = 0;
    std::int32_t waveSpeed = 0;
    std::int32_t deviceParam5 = 0;
    std::int32_t deviceWaveSpeed = 0;
    std::string projectText = "Project";
    std::string fileText = "File";
    std::int32_t deviceParam6 = 0;
    float exposedLengthHint = 0.0f;
    std::int32_t deviceParam7 = 0;
    Date testDate;
    std::array<std::int32_t, kChannels> channelAmplitude{1700, 1700, 1700};
    std::array<std::int32_t, kChannels> channelFilter{10000, 10000, 10000};
    std::int32_t postNoOverride = 0;
    std::array<std::int32_t, kChannels> topIndex{};
    std::array<std::int32_t, kChannels> exposedIndex{};
    std::array<std::int32_t, kChannels> bottomIndex{};
    std::array<std::int32_t, kChannels> topTime{};
    std::array<std::int32_t, kChannels> bottomTime{};
    std::array<float, kChannels> totalLength{};
    std::array<float, kChannels> exposedLength{};
    std::array<float, kChannels> embeddedDepth{};
    std::int32_t selectedChannel = 0; // -1 (none chosen), 0, 1 or 2
    std::int32_t analysedFlag = 0;
    std::int32_t hasReportInfo = 0;
    std::array<ChannelSamples, kChannels> rawSamples{};
    std::array<ChannelSamples, kChannels> filteredSamples{};
    ReportInfo reportInfo;

    bool operator==(const FileData&) const = default;

    // Reads a .pt file. All or nothing: on failure the record keeps the previous file
    // untouched and the reason is returned (CannotRead, or BadFormat for a file that is short
    // or invalid). `codePage` is the legacy code page of the file's strings.
    Status LoadFromFile(const std::string& path, const std::string& codePage = kDefaultCodePage);
};

// How a reader takes the report metadata flag (offset 200). This program writes 1 and nothing
// else; only another value tells the readings apart. The report pages and the Word report take
// the metadata for any non-zero flag, the print settings dialog and the summary rows for 1 only.
enum class ReportInfoFlag { NonZero, ExactlyOne };

// Whether the record's reportInfo stands in for its own project, post number and test time.
bool HasReportInfo(const FileData& record, ReportInfoFlag reading);

// Fills `out` from a .pt file image (only its first 7168 bytes are read). On success every field
// is overwritten except `filteredSamples` and, for a file without a saved analysis,
// `deviceWaveSpeed`; on failure `out` is unchanged and the reason is returned.
Status ParsePt(std::span<const std::uint8_t> bytes, FileData& out,
               const std::string& codePage = kDefaultCodePage);

// The first 7168 bytes of a .pt file (fewer when it is shorter), read once, as LoadFromFile reads
// them: for a reader that parses the same file more than once without reading it again.
Result<std::vector<std::uint8_t>> ReadPtImage(const std::string& path);

// A listed file that could not be read: its entry in the list (from 0), its name and why.
struct SkippedFile {
    std::size_t index = 0;
    std::string name;
    Error error;
};

// "YYYY-MM-DD" of a date.
std::string FormatDate(const Date& date);

} // namespace tarvell::data

#pragma once

#include <cstddef>

// Byte offsets of the .pt measurement file. All numbers are little-endian; integers are int32,
// lengths float32, samples int16.
namespace tarvell::data::pt {

constexpr std::size_t kFileSize = 7168;

// Analysis block, written by the analysis save.
constexpr std::size_t kAnalysisBegin = 4;
constexpr std::size_t kAnalysisEnd = 136; // one past the block
constexpr std::size_t kMarkers = 4;       // + 12c: top, exposed, bottom index
constexpr std::size_t kLengths = 40;      // + 12c: total, exposed, embedded (float32)
constexpr std::size_t kAnalysedFlag = 76;
constexpr std::size_t kChannelTimes = 80; // + 16c: TO, Tb, filter cut-off, amplitude full scale
constexpr std::size_t kSelectedChannel = 128;
constexpr std::size_t kWaveSpeed = 132;
constexpr std::size_t kMarkerStride = 12;
constexpr std::size_t kLengthStride = 12;
constexpr std::size_t kChannelTimesStride = 16;

// Report metadata block, written by the metadata saves.
constexpr std::size_t kReportInfoFlag = 200;
constexpr std::size_t kReportStrings = 204; // six zero-terminated strings back to back
constexpr std::size_t kReportStringsEnd = 490;
constexpr std::size_t kMaxStringBytes = 255; // without the zero byte

// Post number typed on the instrument, used instead of the metadata's when the flag is set.
constexpr std::size_t kPostNoOverride = 490;
constexpr std::size_t kPostNo = 494;
constexpr std::size_t kPostNoEnd = 512;

// Instrument header.
constexpr std::size_t kHeader = 512;
constexpr std::size_t kHighPass = 512;
constexpr std::size_t kLowPass = 516;
constexpr std::size_t kSampleInterval = 520;
constexpr std::size_t kSampleCount = 524;
constexpr std::size_t kDeviceParam1 = 528;
constexpr std::size_t kDeviceParam2 = 532;
constexpr std::size_t kDeviceParam3 = 536;
constexpr std::size_t kDeviceParam4 = 540;
constexpr std::size_t kDeviceWaveSpeed = 544;
constexpr std::size_t kDeviceParam5 = 548;
constexpr std::size_t kDeviceParam6 = 552;
constexpr std::size_t kExposedLengthHint = 556;
constexpr std::size_t kDeviceParam7 = 560;
// Project name, file name (both zero-terminated ASCII), then year, month, day; all before 1024.
constexpr std::size_t kInstrumentStrings = 564;
constexpr std::size_t kInstrumentEnd = 1024;

// Samples: 1024 int16 per channel.
constexpr std::size_t kSamples = 1024;
constexpr std::size_t kSamplesPerChannel = 1024;
constexpr std::size_t kChannelBytes = 2048;

constexpr std::size_t MarkerOffset(int channel) {
    return kMarkers + kMarkerStride * static_cast<std::size_t>(channel);
}
constexpr std::size_t LengthOffset(int channel) {
    return kLengths + kLengthStride * static_cast<std::size_t>(channel);
}
constexpr std::size_t ChannelTimesOffset(int channel) {
    return kChannelTimes + kChannelTimesStride * static_cast<std::size_t>(channel);
}
constexpr std::size_t SamplesOffset(int channel) {
    return kSamples + kChannelBytes * static_cast<std::size_t>(channel);
}

static_assert(SamplesOffset(3) == kFileSize);
static_assert(ChannelTimesOffset(3) == kSelectedChannel);
static_assert(LengthOffset(3) == kAnalysedFlag);

} // namespace tarvell::data::pt

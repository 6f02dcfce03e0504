#pragma once

#include "data/PtLayout.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace tarvell::test {

// Named fields of a .pt file, turned into its byte image. Defaults give a valid instrument file
// (no analysis, no metadata, 1024 zero samples per channel, 5 µs, 5100 m/s, 2024-05-17).
struct PtBuilder {
    // Analysis block (4..135).
    std::array<std::int32_t, 3> topIndex{};
    std::array<std::int32_t, 3> exposedIndex{};
    std::array<std::int32_t, 3> bottomIndex{};
    std::array<float, 3> totalLength{};
    std::array<float, 3> exposedLength{};
    std::array<float, 3> embeddedDepth{};
    std::int32_t analysedFlag = 0;
    std::array<std::int32_t, 3> topTime{};
    std::array<std::int32_t, 3> bottomTime{};
    std::array<std::int32_t, 3> channelFilter{10000, 10000, 10000};
    std::array<std::int32_t, 3> channelAmplitude{1700, 1700, 1700};
    std::int32_t selectedChannel = 0;
    std::int32_t waveSpeed = 0; // the saved analysis' wave speed at 132

    // Report metadata (200..489): six strings as stored, i.e. already in the legacy code page.
    // Each is written with its zero byte; when `reportRaw` is not empty it is written at 204
    // as it stands instead (up to byte 489), for malformed blocks.
    std::int32_t hasReportInfo = 0;
    std::array<std::string, 6> reportStrings{}; // title, project, postNo, testTime, unit, inspector
    std::vector<std::uint8_t> reportRaw;

    // Instrument post number (490..511); `postNo` is written with a zero byte when it fits.
    std::int32_t postNoOverride = 0;
    std::string postNo;

    // Instrument header (512..).
    std::int32_t highPass = 10;
    std::int32_t lowPass = 5000;
    std::int32_t sampleInterval = 5;
    std::int32_t sampleCount = 1024;
    std::array<std::int32_t, 4> deviceParam1to4{};
    std::int32_t deviceWaveSpeed = 5100; // the instrument's wave speed at 544
    std::int32_t deviceParam5 = 0;
    std::int32_t deviceParam6 = 0;
    float exposedLengthHint = 0.0f;
    std::int32_t deviceParam7 = 0;
    std::string projectText = "Project";
    std::string fileText = "File";
    std::int32_t year = 2024;
    std::int32_t month = 5;
    std::int32_t day = 17;

    // Up to 1024 samples per channel; the rest of the channel is zero.
    std::array<std::vector<std::int16_t>, 3> samples{};

    // Length of the image: shorter cuts the file, longer appends zero bytes.
    std::size_t size = data::pt::kFileSize;

    std::vector<std::uint8_t> Build() const {
        namespace pt = data::pt;
        std::vector<std::uint8_t> b(std::max(size, pt::kFileSize), 0);
        for (int c = 0; c < 3; ++c) {
            const auto i = static_cast<std::size_t>(c);
            Put(b, pt::MarkerOffset(c), topIndex[i]);
            Put(b, pt::MarkerOffset(c) + 4, exposedIndex[i]);
            Put(b, pt::MarkerOffset(c) + 8, bottomIndex[i]);
            Put(b, pt::LengthOffset(c), totalLength[i]);
            Put(b, pt::LengthOffset(c) + 4, exposedLength[i]);
            Put(b, pt::LengthOffset(c) + 8, embeddedDepth[i]);
            Put(b, pt::ChannelTimesOffset(c), topTime[i]);
            Put(b, pt::ChannelTimesOffset(c) + 4, bottomTime[i]);
            Put(b, pt::ChannelTimesOffset(c) + 8, channelFilter[i]);
            Put(b, pt::ChannelTimesOffset(c) + 12, channelAmplitude[i]);
        }
        Put(b, pt::kAnalysedFlag, analysedFlag);
        Put(b, pt::kSelectedChannel, selectedChannel);
        Put(b, pt::kWaveSpeed, waveSpeed);

        Put(b, pt::kReportInfoFlag, hasReportInfo);
        if (!reportRaw.empty()) {
            PutBytes(b, pt::kReportStrings, reportRaw, pt::kReportStringsEnd);
        } else {
            std::size_t at = pt::kReportStrings;
            for (const std::string& s : reportStrings) {
                PutBytes(b, at, s, pt::kReportStringsEnd);
                at += s.size() + 1;
            }
        }
        Put(b, pt::kPostNoOverride, postNoOverride);
        PutBytes(b, pt::kPostNo, postNo, pt::kPostNoEnd);

        Put(b, pt::kHighPass, highPass);
        Put(b, pt::kLowPass, lowPass);
        Put(b, pt::kSampleInterval, sampleInterval);
        Put(b, pt::kSampleCount, sampleCount);
        for (std::size_t i = 0; i < 4; ++i)
            Put(b, pt::kDeviceParam1 + 4 * i, deviceParam1to4[i]);
        Put(b, pt::kDeviceWaveSpeed, deviceWaveSpeed);
        Put(b, pt::kDeviceParam5, deviceParam5);
        Put(b, pt::kDeviceParam6, deviceParam6);
        Put(b, pt::kExposedLengthHint, exposedLengthHint);
        Put(b, pt::kDeviceParam7, deviceParam7);
        std::size_t at = pt::kInstrumentStrings;
        PutBytes(b, at, projectText, pt::kInstrumentEnd);
        at += projectText.size() + 1;
        PutBytes(b, at, fileText, pt::kInstrumentEnd);
        at += fileText.size() + 1;
        for (std::int32_t v : {year, month, day}) {
            if (at + 4 <= pt::kInstrumentEnd)
                Put(b, at, v);
            at += 4;
        }

        for (int c = 0; c < 3; ++c) {
            const auto& ch = samples[static_cast<std::size_t>(c)];
            for (std::size_t k = 0; k < ch.size() && k < pt::kSamplesPerChannel; ++k)
                Put(b, pt::SamplesOffset(c) + 2 * k, ch[k]);
        }
        b.resize(size);
        return b;
    }

    // Writes the image to `path`; throws when the file cannot be written.
    void WriteTo(const std::string& path) const { WriteBytes(path, Build()); }

    static void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write " + path);
    }

    // Stores a little-endian value at `offset` of an image (also usable on any image).
    template <class T> static void Put(std::vector<std::uint8_t>& b, std::size_t offset, T value) {
        static_assert(std::is_arithmetic_v<T>);
        std::uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        for (std::size_t i = 0; i < sizeof(T) && offset + i < b.size(); ++i)
            b[offset + i] = raw[i]; // the machine is little-endian, as the file
    }

    // Copies `bytes` to `offset`, never at or past `end` (the zero byte is the image's own).
    template <class Bytes>
    static void PutBytes(std::vector<std::uint8_t>& b, std::size_t offset, const Bytes& bytes,
                         std::size_t end) {
        std::size_t i = 0;
        for (; i < bytes.size() && offset + i < end; ++i)
            b[offset + i] = static_cast<std::uint8_t>(bytes[i]);
    }
};

} // namespace tarvell::test

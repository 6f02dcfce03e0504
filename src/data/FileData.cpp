#include "FileData.h"

#include "PtLayout.h"
#include "RegularFile.h"
#include "SystemReason.h"
#include "TextCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace tarvell::data {
namespace {

static_assert(pt::kFileSize == kPtFileSize);
static_assert(pt::kSamplesPerChannel == kSamplesInFile);

// Little-endian value at `offset`; the caller has checked the bounds.
template <class T> T Get(std::span<const std::uint8_t> bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T)); // the machine is little-endian
    return value;
}

std::int32_t Int(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return Get<std::int32_t>(bytes, offset);
}

// A zero-terminated string inside [begin, end): its bytes (at most `maxBytes`), and where the
// next string starts (after its zero byte, or `end` when the field holds none).
struct Terminated {
    std::span<const std::uint8_t> text;
    std::size_t next = 0;
    bool terminated = false;
};

Terminated ReadTerminated(std::span<const std::uint8_t> bytes, std::size_t begin, std::size_t end,
                          std::size_t maxBytes) {
    const auto field = bytes.subspan(begin, end - begin);
    const void* zero = std::memchr(field.data(), 0, field.size());
    const std::size_t length =
        zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - field.data())
             : field.size();
    Terminated t;
    t.text = field.first(std::min(length, maxBytes));
    t.terminated = zero != nullptr;
    t.next = zero ? begin + length + 1 : end;
    return t;
}

bool IsValidDate(std::int32_t year, std::int32_t month, std::int32_t day) {
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    // A 64-bit time_t holds local midnight of every such day up to year 9999, so there the
    // conversion cannot fail; skipping it saves a look at the zone file on every load.
    if constexpr (sizeof(std::time_t) >= 8) {
        if (year <= 9999)
            return true;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1; // local midnight; the system decides daylight-saving time
    return std::mktime(&tm) != static_cast<std::time_t>(-1);
}

Error BadFormat(std::string reason) {
    return Error{ErrorCode::BadFormat, std::move(reason)};
}

} // namespace

Status ParsePt(std::span<const std::uint8_t> bytes, FileData& out, const std::string& codePage) {
    if (bytes.size() < pt::kFileSize)
        return BadFormat("文件不完整：长度 " + std::to_string(bytes.size()) + " 字节，应为 " +
                         std::to_string(pt::kFileSize) + " 字节");
    bytes = bytes.first(pt::kFileSize); // further bytes are not part of the record

    const std::int32_t sampleCount = Int(bytes, pt::kSampleCount);
    if (sampleCount < 1 || sampleCount > kSamplesInFile)
        return BadFormat("采样点数 " + std::to_string(sampleCount) + " 不在 1 至 1024 之内");
    const std::int32_t sampleInterval = Int(bytes, pt::kSampleInterval);
    if (sampleInterval <= 0)
        return BadFormat("采样间隔 " + std::to_string(sampleInterval) + " 不是正数");

    // Project name, file name and date must all lie before the samples.
    const Terminated project =
        ReadTerminated(bytes, pt::kInstrumentStrings, pt::kInstrumentEnd, pt::kInstrumentEnd);
    const Terminated file =
        project.terminated
            ? ReadTerminated(bytes, project.next, pt::kInstrumentEnd, pt::kInstrumentEnd)
            : Terminated{};
    if (!project.terminated || !file.terminated || file.next + 12 > pt::kInstrumentEnd)
        return BadFormat("仪器字符串与日期超出第 1024 字节");
    const std::int32_t year = Int(bytes, file.next);
    const std::int32_t month = Int(bytes, file.next + 4);
    const std::int32_t day = Int(bytes, file.next + 8);
    if (!IsValidDate(year, month, day))
        return BadFormat("测试日期无效：" + std::to_string(year) + "-" + std::to_string(month) +
                         "-" + std::to_string(day));

    // Strings are decoded before the record is touched, so nothing below can fail half way.
    LegacyDecoder decode(codePage);
    std::string projectText = decode(project.text);
    std::string fileText = decode(file.text);
    ReportInfo info;
    {
        std::string* fields[] = {&info.title,    &info.project, &info.postNo,
                                 &info.testTime, &info.unit,    &info.inspector};
        std::size_t at = pt::kReportStrings;
        for (std::string* field : fields) {
            if (at >= pt::kReportStringsEnd)
                break; // the block ended inside an earlier string: the rest are empty
            const Terminated s =
                ReadTerminated(bytes, at, pt::kReportStringsEnd, pt::kMaxStringBytes);
            *field = decode(s.text);
            at = s.next;
        }
    }
    const std::int32_t postNoOverride = Int(bytes, pt::kPostNoOverride);
    if (postNoOverride != 0) {
        const Terminated s = ReadTerminated(bytes, pt::kPostNo, pt::kPostNoEnd, pt::kPostNoEnd);
        info.postNo = decode(s.text);
    }

    const std::int32_t analysedFlag = Int(bytes, pt::kAnalysedFlag);
    for (int c = 0; c < kChannels; ++c) {
        const auto i = static_cast<std::size_t>(c);
        out.topIndex[i] = Int(bytes, pt::MarkerOffset(c));
        out.exposedIndex[i] = Int(bytes, pt::MarkerOffset(c) + 4);
        out.bottomIndex[i] = Int(bytes, pt::MarkerOffset(c) + 8);
        out.totalLength[i] = Get<float>(bytes, pt::LengthOffset(c));
        out.exposedLength[i] = Get<float>(bytes, pt::LengthOffset(c) + 4);
        out.embeddedDepth[i] = Get<float>(bytes, pt::LengthOffset(c) + 8);
        out.topTime[i] = Int(bytes, pt::ChannelTimesOffset(c));
        out.bottomTime[i] = Int(bytes, pt::ChannelTimesOffset(c) + 4);
        // Without a saved analysis the display settings start from their defaults.
        out.channelFilter[i] =
            analysedFlag != 0 ? Int(bytes, pt::ChannelTimesOffset(c) + 8) : 10000;
        out.channelAmplitude[i] =
            analysedFlag != 0 ? Int(bytes, pt::ChannelTimesOffset(c) + 12) : 1700;
    }
    out.analysedFlag = analysedFlag;
    // Callers index the channels with it: a value no channel has means none was chosen.
    const std::int32_t selected = Int(bytes, pt::kSelectedChannel);
    out.selectedChannel = selected >= -1 && selected < kChannels ? selected : -1;
    out.hasReportInfo = Int(bytes, pt::kReportInfoFlag);
    out.postNoOverride = postNoOverride;

    out.highPass = Int(bytes, pt::kHighPass);
    out.lowPass = Int(bytes, pt::kLowPass);
    out.sampleInterval = sampleInterval;
    out.sampleCount = sampleCount;
    out.deviceParam1 = Int(bytes, pt::kDeviceParam1);
    out.deviceParam2 = Int(bytes, pt::kDeviceParam2);
    out.deviceParam3 = Int(bytes, pt::kDeviceParam3);
    out.deviceParam4 = Int(bytes, pt::kDeviceParam4);
    // The instrument's wave speed is the one in use until an analysis saved its own.
    if (analysedFlag != 0) {
        out.waveSpeed = Int(bytes, pt::kWaveSpeed);
        out.deviceWaveSpeed = Int(bytes, pt::kDeviceWaveSpeed);
    } else {
        out.waveSpeed = Int(bytes, pt::kDeviceWaveSpeed);
    }
    out.deviceParam5 = Int(bytes, pt::kDeviceParam5);
    out.deviceParam6 = Int(bytes, pt::kDeviceParam6);
    out.exposedLengthHint = Get<float>(bytes, pt::kExposedLengthHint);
    out.deviceParam7 = Int(bytes, pt::kDeviceParam7);
    out.testDate = Date{year, month, day};

    for (int c = 0; c < kChannels; ++c) {
        auto& channel = out.rawSamples[static_cast<std::size_t>(c)];
        std::memcpy(channel.data(), bytes.data() + pt::SamplesOffset(c), pt::kChannelBytes);
        std::fill(channel.begin() + kSamplesInFile, channel.end(), std::int16_t{0});
    }

    out.projectText = std::move(projectText);
    out.fileText = std::move(fileText);
    out.reportInfo = std::move(info);
    return Ok();
}

bool HasReportInfo(const FileData& record, ReportInfoFlag reading) {
    return reading == ReportInfoFlag::ExactlyOne ? record.hasReportInfo == 1
                                                 : record.hasReportInfo != 0;
}

Result<std::vector<std::uint8_t>> ReadPtImage(const std::string& path) {
    // One read: a file is 7168 bytes and nothing after them is read.
    std::vector<std::uint8_t> buffer(kPtFileSize);
    const auto file = RegularFile::Open(path);
    if (!file)
        return file.error();
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(file->Descriptor(), buffer.data() + got, buffer.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Error{ErrorCode::CannotRead, SystemReason(errno)};
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    buffer.resize(got);
    return buffer;
}

Status FileData::LoadFromFile(const std::string& path, const std::string& codePage) {
    const auto image = ReadPtImage(path);
    if (!image)
        return image.error();
    return ParsePt(*image, *this, codePage);
}

std::string FormatDate(const Date& date) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

} // namespace tarvell::data

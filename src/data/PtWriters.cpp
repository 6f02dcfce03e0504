/*
 * Writes analysis results and report metadata into .pt images, leaving the recording from byte 512
 * onward as it was. Each save works on a whole image in memory: a patch function changes fixed
 * offsets, and PatchFile or OverwriteFile deals with the file itself. The patch functions make
 * their checks before the first changed byte, so one that fails leaves its image unaltered. The
 * batch save applies the single-file metadata patch to one path after another.
 */
#include "PtWriters.h"

#include "FileIdentity.h"
#include "PtLayout.h"
#include "SafeFile.h"
#include "TextCodec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace tarvell::data {
namespace {

// The caller must have checked that offset + sizeof(T) fits in the vector. T also decides how many
// bytes are written, hence the explicit int32 constants at the calls.
template <class T> void Put(std::vector<std::uint8_t>& bytes, std::size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(T)); // the machine is little-endian
}

// A marker that is not set is stored as 0.
std::int32_t StoredMarker(std::int32_t set, std::int32_t index) {
    // The set flags themselves are not stored: index 250 is written as 250 when set and as 0 when
    // not, and a set index below 1 also becomes 0.
    return set != 0 && index >= 1 ? index : 0;
}

// Needs at least 136 bytes, which PatchAnalysis checks. For channel 2 the times start at 80 + 16 *
// 2 = 112 and end at 128, where the selected channel begins.
void PutAnalysis(std::vector<std::uint8_t>& bytes, const AnalysisBlock& block) {
    for (int c = 0; c < kChannels; ++c) {
        const ChannelAnalysis& ch = block.channels[static_cast<std::size_t>(c)];
        Put(bytes, pt::MarkerOffset(c), StoredMarker(ch.topSet, ch.topIndex));
        Put(bytes, pt::MarkerOffset(c) + 4, StoredMarker(ch.exposedSet, ch.exposedIndex));
        Put(bytes, pt::MarkerOffset(c) + 8, StoredMarker(ch.bottomSet, ch.bottomIndex));
        Put(bytes, pt::LengthOffset(c), ch.totalLength);
        Put(bytes, pt::LengthOffset(c) + 4, ch.exposedLength);
        Put(bytes, pt::LengthOffset(c) + 8, ch.embeddedDepth);
        Put(bytes, pt::ChannelTimesOffset(c), ch.topTime);
        Put(bytes, pt::ChannelTimesOffset(c) + 4, ch.bottomTime);
        Put(bytes, pt::ChannelTimesOffset(c) + 8, ch.filterHz);
        Put(bytes, pt::ChannelTimesOffset(c) + 12, ch.amplitudeFullScale);
    }
    // ParsePt takes the saved filter, amplitude and wave speed only when this flag is non-zero;
    // without it they would be ignored on the next load.
    Put(bytes, pt::kAnalysedFlag, std::int32_t{1});
    Put(bytes, pt::kSelectedChannel, block.selectedChannel);
    Put(bytes, pt::kWaveSpeed, block.waveSpeed);
}

Error TooShort(std::size_t size, std::size_t needed) {
    return Error{ErrorCode::BadFormat, "文件不完整：长度 " + std::to_string(size) +
                                           " 字节，至少需要 " + std::to_string(needed) + " 字节"};
}

Status PatchAnalysis(std::vector<std::uint8_t>& bytes, const AnalysisBlock& block) {
    if (bytes.size() < pt::kAnalysisEnd)
        return TooShort(bytes.size(), pt::kAnalysisEnd);
    PutAnalysis(bytes, block);
    return Ok();
}

bool SameFile(const std::string& a, const std::string& b) {
    if (a == b)
        return true;
    const auto identity = IdentityOf(a);
    // A failed lookup of either path gives false: the first operand rules out an empty identity,
    // and an empty right side never equals a filled one.
    return identity && identity == IdentityOf(b);
}

} // namespace

bool ChannelAnalysis::operator==(const ChannelAnalysis& other) const {
    // The lengths are compared as bit patterns, as they are stored: a NaN equals itself, which it
    // would not with a float comparison, while 0.0 and -0.0 differ.
    const auto bits = [](const ChannelAnalysis& a) {
        return std::array{std::bit_cast<std::uint32_t>(a.totalLength),
                          std::bit_cast<std::uint32_t>(a.exposedLength),
                          std::bit_cast<std::uint32_t>(a.embeddedDepth)};
    };
    return topIndex == other.topIndex && exposedIndex == other.exposedIndex &&
           bottomIndex == other.bottomIndex && topSet == other.topSet &&
           exposedSet == other.exposedSet && bottomSet == other.bottomSet &&
           filterHz == other.filterHz && amplitudeFullScale == other.amplitudeFullScale &&
           topTime == other.topTime && bottomTime == other.bottomTime && bits(*this) == bits(other);
}

Status SaveAnalysisAs(const std::string& sourcePath, const std::string& destPath,
                      const AnalysisBlock& block, std::span<const std::uint8_t> expectedRecording) {
    const auto patch = [&](std::vector<std::uint8_t>& bytes) -> Status {
        // Bytes past the record's 7168 are no part of it (ParsePt reads none), on either side.
        const auto record = [](std::span<const std::uint8_t> image) {
            return image.first(std::min(image.size(), pt::kFileSize));
        };
        // An empty expectedRecording skips the comparison. Otherwise it is made on the very bytes
        // about to be patched, so a file that now holds another test is refused.
        if (!expectedRecording.empty() && !SameRecording(record(bytes), record(expectedRecording)))
            return Error{ErrorCode::RecordingChanged, "文件中已是另一个测试"};
        return PatchAnalysis(bytes, block);
    };
    // One file under two names is patched in place by a single call, instead of being read and
    // then overwritten as a separate destination.
    if (SameFile(sourcePath, destPath))
        return PatchFile(destPath, patch);
    // The source's lock is let go before the destination's is taken, so that two saves in
    // opposite directions cannot wait for each other.
    auto source = ReadLockedFile(sourcePath);
    if (!source)
        return source.error();
    if (auto patched = patch(*source); !patched)
        return patched;
    // The destination receives the whole patched source image, including any bytes past the
    // record, not just the analysis block.
    return OverwriteFile(destPath, *source);
}

Status SaveAnalysisImage(std::span<const std::uint8_t> image, const std::string& destPath,
                         const AnalysisBlock& block) {
    // The caller's image is read-only, so a copy is patched; one that is too short returns before
    // the destination is touched.
    std::vector<std::uint8_t> bytes(image.begin(), image.end());
    if (auto patched = PatchAnalysis(bytes, block); !patched)
        return patched;
    return OverwriteFile(destPath, bytes);
}

bool SameRecording(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    if (a.size() != pt::kFileSize || b.size() != pt::kFileSize)
        return false;
    // Only the header and samples count. Analysis and metadata lie below byte 512, so saving
    // either does not make a recording a different one.
    return std::equal(a.begin() + pt::kHeader, a.end(), b.begin() + pt::kHeader);
}

Result<std::vector<std::uint8_t>> EncodeReportInfo(const ReportInfo& info,
                                                   const std::string& codePage) {
    struct Field {
        const std::string* value;
        const char* label;
    };
    const Field fields[] = {{&info.title, "工程名称"},  {&info.project, "项目"},
                            {&info.postNo, "立柱编号"}, {&info.testTime, "时间"},
                            {&info.unit, "检测单位"},   {&info.inspector, "检测人"}};
    // Checked on its own so that an unusable code page is returned as its own error, not as a
    // DoesNotFit blamed on the first field.
    if (auto usable = CheckLegacyCodePage(codePage); !usable)
        return usable.error();
    std::vector<std::uint8_t> block;
    for (const Field& field : fields) {
        // The zero byte ends a string in the file, so one inside a value would cut it short and
        // shift all later fields by one.
        if (field.value->find('\0') != std::string::npos)
            return Error{ErrorCode::DoesNotFit, std::string(field.label) + "含有零字节"};
        auto encoded = EncodeLegacy(*field.value, codePage);
        if (!encoded)
            return Error{ErrorCode::DoesNotFit,
                         std::string(field.label) + "：" + encoded.error().detail};
        if (encoded->size() > pt::kMaxStringBytes)
            return Error{ErrorCode::DoesNotFit, std::string(field.label) + "超过 " +
                                                    std::to_string(pt::kMaxStringBytes) + " 字节"};
        block.insert(block.end(), encoded->begin(), encoded->end());
        block.push_back(0);
    }
    // The room is 490 - 204 = 286 bytes, six of them terminators, so 280 remain for text. Two
    // strings of 150 bytes each pass the single limit of 255 and still fail here.
    const std::size_t room = pt::kReportStringsEnd - pt::kReportStrings;
    if (block.size() > room)
        return Error{ErrorCode::DoesNotFit, "报告信息共 " + std::to_string(block.size()) +
                                                " 字节，超过 " + std::to_string(room) +
                                                " 字节的位置"};
    return block;
}

Status PatchReportInfo(std::vector<std::uint8_t>& image, const ReportInfo& info,
                       const std::string& codePage) {
    // Whatever the file is, unless it reads as a measurement file its bytes 200..489 are not
    // metadata and must stay as they are.
    if (auto parsed = ParsePt(image, *std::make_unique<FileData>(), codePage); !parsed)
        return parsed.error();
    auto block = EncodeReportInfo(info, codePage);
    if (!block)
        return block.error();
    Put(image, pt::kReportInfoFlag, std::int32_t{1});
    // The successful parse proves the image is long enough for this copy. A shorter block leaves
    // old bytes behind it, which do no harm because ParsePt stops after six strings.
    std::memcpy(image.data() + pt::kReportStrings, block->data(), block->size());
    return Ok();
}

Status SaveReportInfo(const std::string& path, const ReportInfo& info,
                      const std::string& codePage) {
    return PatchFile(path, [&](std::vector<std::uint8_t>& bytes) {
        return PatchReportInfo(bytes, info, codePage);
    });
}

BatchOutcome SaveReportInfoBatch(std::span<const std::string> paths, const ReportInfo& info,
                                 const std::string& codePage) {
    BatchOutcome outcome;
    const auto record =
        std::make_unique<FileData>(); // one working record, overwritten by every parse
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // The post number comes from the bytes being patched, not from an earlier read.
        const Status status = PatchFile(paths[i], [&](std::vector<std::uint8_t>& bytes) -> Status {
            if (auto parsed = ParsePt(bytes, *record, codePage); !parsed)
                return parsed;
            ReportInfo own = info;
            // Each file gets its own instrument file name as post number; the shared one in info
            // serves only where that name is empty.
            if (!record->fileText.empty())
                own.postNo = record->fileText;
            return PatchReportInfo(bytes, own, codePage);
        });
        if (!status) {
            // The batch stops at the first failure and earlier files keep their new metadata. If
            // the third of five paths fails, saved is 2 and failedIndex, counted from 0, is 2.
            outcome.failure = status.error();
            outcome.failedIndex = i;
            return outcome;
        }
        ++outcome.saved;
    }
    return outcome;
}

} // namespace tarvell::data

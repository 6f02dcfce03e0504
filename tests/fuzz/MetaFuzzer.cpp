// The metadata save in memory: EncodeReportInfo and the patch of a loaded image.
//
// An input is a code page choice (one byte), the six values as a length byte and that many
// bytes each, and then the image of the file to patch:
//   [page] [n title] [n project] [n postNo] [n testTime] [n unit] [n inspector] [image...]
#include "FuzzChecks.h"

#include "data/FileData.h"
#include "data/PtLayout.h"
#include "data/PtWriters.h"
#include "data/TextCodec.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tarvell::fuzz {
namespace {

namespace pt = data::pt;

// The last cannot hold the strings; the first two give back exactly what they were given.
constexpr std::array<const char*, 6> kCodePages{"GB18030",   "UTF-8",  "BIG5",
                                                "SHIFT_JIS", "CP1252", "UTF-16"};

bool RoundTrips(const std::string& codePage) {
    return codePage == "GB18030" || codePage == "UTF-8";
}

// Takes the next value of the input: a length byte and up to that many bytes.
std::string TakeValue(std::span<const std::uint8_t>& in) {
    if (in.empty())
        return {};
    const std::size_t length = std::min<std::size_t>(in.front(), in.size() - 1);
    std::string value(in.begin() + 1, in.begin() + 1 + static_cast<std::ptrdiff_t>(length));
    in = in.subspan(1 + length);
    return value;
}

// The block's six zero-terminated values, decoded.
data::ReportInfo DecodeBlock(const std::vector<std::uint8_t>& block, const std::string& codePage) {
    data::ReportInfo info;
    std::string* fields[] = {&info.title,    &info.project, &info.postNo,
                             &info.testTime, &info.unit,    &info.inspector};
    auto at = block.begin();
    for (std::string* field : fields) {
        const auto zero = std::find(at, block.end(), std::uint8_t{0});
        Check(zero != block.end(), "every value ends in a zero byte");
        Check(zero - at <= static_cast<std::ptrdiff_t>(pt::kMaxStringBytes), "value fits");
        *field = data::DecodeLegacy({&*at, static_cast<std::size_t>(zero - at)}, codePage);
        at = zero + 1;
    }
    Check(at == block.end(), "nothing after the sixth value");
    return info;
}

void CheckBlock(const data::ReportInfo& info, const std::string& codePage) {
    const auto block = data::EncodeReportInfo(info, codePage);
    if (!data::CheckLegacyCodePage(codePage).ok())
        Check(!block.ok(), "a code page with zero bytes in its text is refused");
    if (!block.ok()) {
        Check(!block.error().detail.empty(), "a refusal says why");
        return;
    }
    Check(block->size() <= pt::kReportStringsEnd - pt::kReportStrings, "block fits its place");
    Check(std::count(block->begin(), block->end(), std::uint8_t{0}) == 6,
          "no zero byte but the six terminators");
    const data::ReportInfo decoded = DecodeBlock(*block, codePage);
    if (RoundTrips(codePage))
        Check(decoded == info, "values read back");
}

void CheckPatch(const data::ReportInfo& info, const std::string& codePage,
                const std::vector<std::uint8_t>& before) {
    auto loaded = std::make_unique<data::FileData>();
    const bool loads = data::ParsePt(before, *loaded, codePage).ok();
    const auto block = data::EncodeReportInfo(info, codePage);

    std::vector<std::uint8_t> image = before;
    const data::Status patched = data::PatchReportInfo(image, info, codePage);
    Check(patched.ok() == (loads && block.ok()), "patched exactly when the file loads and fits");
    if (!patched.ok()) {
        Check(!patched.error().detail.empty(), "a refusal says why");
        Check(image == before, "a refused patch changes nothing");
        return;
    }
    const auto blockEnd = static_cast<std::ptrdiff_t>(pt::kReportStrings + block->size());
    Check(image.size() == before.size(), "image keeps its length");
    Check(std::equal(image.begin(), image.begin() + pt::kReportInfoFlag, before.begin()) &&
              std::equal(image.begin() + blockEnd, image.end(), before.begin() + blockEnd),
          "no byte outside the metadata changes");
    Check(std::equal(block->begin(), block->end(), image.begin() + pt::kReportStrings),
          "block at 204");

    auto reread = std::make_unique<data::FileData>();
    Check(data::ParsePt(image, *reread, codePage).ok(), "patched image loads");
    Check(reread->hasReportInfo == 1, "flag set");
    if (RoundTrips(codePage)) {
        data::ReportInfo expected = info;
        if (loaded->postNoOverride != 0)
            expected.postNo = loaded->reportInfo.postNo;
        Check(reread->reportInfo == expected, "metadata reads back");
    }
    reread->reportInfo = loaded->reportInfo;
    reread->hasReportInfo = loaded->hasReportInfo;
    Check(SameRecord(*reread, *loaded), "every other field as before");
}

} // namespace
} // namespace tarvell::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvell;
    std::span<const std::uint8_t> in(data, size);
    if (in.empty())
        return 0;
    const std::string codePage = fuzz::kCodePages[in.front() % fuzz::kCodePages.size()];
    in = in.subspan(1);
    data::ReportInfo info;
    for (std::string* field :
         {&info.title, &info.project, &info.postNo, &info.testTime, &info.unit, &info.inspector})
        *field = fuzz::TakeValue(in);
    fuzz::CheckBlock(info, codePage);
    fuzz::CheckPatch(info, codePage, {in.begin(), in.end()});
    return 0;
}

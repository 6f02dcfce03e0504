/*
 * Runs one input through parsing, loading from disk and saving the metadata, and aborts through
 * Check when the results disagree. The in-memory parse comes first and sets what to expect: the
 * load must succeed or fail with it and give an equal record, and the save may succeed only if the
 * input parsed and the values can be encoded. The inputs of a process share one scratch file,
 * which is rewritten for each input before it is loaded and patched.
 */
#include "PtFuzzEntry.h"

#include "FuzzChecks.h"

#include "data/FileData.h"
#include "data/PtLayout.h"
#include "data/PtWriters.h"
#include "data/SafeFile.h"
#include "data/TextCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <unistd.h>

namespace tarvell::fuzz {
namespace {

namespace pt = data::pt;

// A private folder for the files the save path writes, removed when the process ends.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvell-fuzz-XXXXXX").string();
        // mkdtemp creates the folder and replaces the X characters in the buffer itself, so the
        // path can be copied only afterwards.
        Check(::mkdtemp(pattern.data()) != nullptr, "scratch folder");
        path_ = pattern;
    }
    ~ScratchFolder() {
        // The overload with an error code reports a failed removal without throwing, which a
        // destructor must not do. When Check aborts, no destructor runs and the folder stays
        // behind.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string File() const { return path_ + "/input.pt"; }

private:
    std::string path_;
};

const ScratchFolder& Scratch() {
    // Created on first use and kept until normal exit, so inputs do not each pay for a new folder.
    static const ScratchFolder folder;
    return folder;
}

// The six metadata values a user might type, carved out of the input.
data::ReportInfo InfoFromInput(std::span<const std::uint8_t> bytes) {
    data::ReportInfo info;
    std::string* fields[] = {&info.title,    &info.project, &info.postNo,
                             &info.testTime, &info.unit,    &info.inspector};
    std::size_t field = 0;
    for (std::uint8_t b : bytes.first(std::min<std::size_t>(bytes.size(), 600))) {
        // 0xFE, a byte that UTF-8 text cannot contain, moves on to the next value: 41 FE 42 gives
        // the title "A" and the project "B". Once the sixth value is reached it is kept as an
        // ordinary byte, so the index stays within the array.
        if (b == 0xFE && field < 5)
            ++field;
        else
            fields[field]->push_back(static_cast<char>(b));
    }
    return info;
}

} // namespace

void RunPtInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    auto parsed = std::make_unique<data::FileData>();
    const data::Status status = data::ParsePt(bytes, *parsed);

    if (status.ok()) {
        Check(parsed->sampleCount >= 1 && parsed->sampleCount <= data::kSamplesInFile,
              "sample count in range");
        Check(parsed->sampleInterval > 0, "positive interval");
        for (const auto& channel : parsed->rawSamples)
            Check(std::all_of(channel.begin() + data::kSamplesInFile, channel.end(),
                              [](std::int16_t v) { return v == 0; }),
                  "unused sample slots stay zero");
        const data::ReportInfo& r = parsed->reportInfo;
        for (const std::string* s : std::initializer_list<const std::string*>{
                 &r.title, &r.project, &r.postNo, &r.testTime, &r.unit, &r.inspector,
                 &parsed->projectText, &parsed->fileText})
            Check(data::IsUtf8(*s), "strings are UTF-8");
    } else {
        // Parsing is all or nothing, so the record must still equal a new one. The comparison with
        // the loaded record below relies on this for rejected inputs too.
        Check(*parsed == data::FileData{}, "a failed parse leaves the record alone");
    }

    // The same bytes from disk give the same record.
    const std::string path = Scratch().File();
    {
        // Truncating drops the rest of a longer earlier input, and the enclosing block closes the
        // stream, so all bytes are written out before the load.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        Check(static_cast<bool>(out), "write the input");
    }
    auto loaded = std::make_unique<data::FileData>();
    const data::Status loadStatus = loaded->LoadFromFile(path);
    Check(loadStatus.ok() == status.ok(), "load agrees with parse");
    Check(SameRecord(*loaded, *parsed), "loaded record equals parsed record");

    // Metadata save: refused without a trace (also for a file that does not load), or written
    // at its place and read back.
    const data::ReportInfo info =
        status.ok() && size % 2 == 0 ? parsed->reportInfo : InfoFromInput(bytes);
    const auto block = data::EncodeReportInfo(info);
    const data::Status saved = data::SaveReportInfo(path, info);
    const auto after = data::ReadWholeFile(path);
    // The lengths must agree before the comparisons below, which walk the input's bytes without
    // checking for their end.
    Check(after.ok() && after->size() == size, "file keeps its length");
    if (!block.ok() || !status.ok()) {
        Check(!saved.ok(), "refused save reported");
        Check(std::equal(after->begin(), after->end(), bytes.begin()),
              "refused save writes nothing");
        return;
    }
    Check(saved.ok(), "save of a value that fits");
    Check(block->size() <= pt::kReportStringsEnd - pt::kReportStrings, "block fits");
    // Only the bytes from the flag up to the end of the new block may differ; anything left of an
    // older, longer block behind it must stay.
    const std::size_t patchEnd = pt::kReportStrings + block->size();
    Check(std::equal(after->begin(), after->begin() + pt::kReportInfoFlag, bytes.begin()) &&
              std::equal(after->begin() + static_cast<std::ptrdiff_t>(patchEnd), after->end(),
                         bytes.begin() + static_cast<std::ptrdiff_t>(patchEnd)),
          "no other byte changes");
    Check(loaded->LoadFromFile(path).ok(), "saved file loads");
    Check(loaded->hasReportInfo == 1, "flag set");
    data::ReportInfo expected = info;
    // With the override set, the post number read back is the one the file gave before, not the
    // one just saved.
    if (parsed->postNoOverride != 0)
        expected.postNo = parsed->reportInfo.postNo;
    Check(loaded->reportInfo == expected, "metadata reads back");
}

} // namespace tarvell::fuzz

/*
 * Tests the writers that patch an analysis or the report metadata into an existing measurement
 * file. Most cases write a file made by PtBuilder into a fresh folder, run one save, compare the
 * raw bytes with the expected ones and then load the file through FileData. A refused save must
 * leave the file as it was, and the folder listing shows whether a temporary file stayed behind.
 */
#include "data/PtWriters.h"
#include "data/PtLayout.h"

#include "Printers.h"
#include "data/SystemReason.h"
#include "support/PtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace tarvell::data {
namespace {

using test::PtBuilder;
using test::ReadBytes;

// An instrument file whose every byte is distinct enough to notice a misplaced write.
std::vector<std::uint8_t> NoisyImage(std::size_t size = pt::kFileSize) {
    PtBuilder b;
    // Known strings in the metadata block let a test see that an analysis save leaves them alone,
    // and that a metadata save replaces them.
    b.reportStrings = {"old title", "old project", "old post", "", "", ""};
    // The size may be smaller or larger than a real file, for the tests of short files and of
    // extra bytes at the end.
    b.size = size;
    auto bytes = b.Build();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // These two ranges keep what the builder wrote. They hold values the loader interprets,
        // such as the flags, the sample count and the test date, and noise there could make the
        // file unloadable.
        const bool structural = (i >= pt::kReportInfoFlag && i < pt::kPostNoEnd) ||
                                (i >= pt::kHeader && i < pt::kInstrumentEnd);
        // The factor 7 is odd, so 256 neighbouring bytes are all different: 3, 10, 17 and so on,
        // wrapping from 255 at i = 36 to 6 at i = 37. A write that is off by a few bytes therefore
        // changes something the comparison sees.
        if (!structural)
            bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return bytes;
}

// An analysis whose channels differ in the cases the writer treats specially: an index without its
// flag, a negative index with its flag, and a filter of 0. The lengths are fractions a float holds
// exactly, so they can be compared with == after the round trip.
AnalysisBlock SampleBlock() {
    AnalysisBlock block;
    for (int c = 0; c < 3; ++c) {
        auto& ch = block.channels[static_cast<std::size_t>(c)];
        ch.topIndex = 40 + c;
        ch.topSet = 1;
        ch.exposedIndex = 90 + c;
        ch.exposedSet = c == 1 ? 0 : 1; // channel 1's exposed index has no flag: saved as 0
        // Channel 2 has its flag set but a negative index; it is read back as 0, like an index
        // without a flag.
        ch.bottomIndex = c == 2 ? -1 : 600 + c;
        ch.bottomSet = 1;
        ch.totalLength = 2.125f + static_cast<float>(c);
        ch.exposedLength = 0.5f;
        ch.embeddedDepth = 1.625f + static_cast<float>(c);
        ch.topTime = 200 + c;
        ch.bottomTime = 3000 + c;
        // A filter of 0 is a value of its own and must come back as 0, not as the 10000 that a
        // file without an analysis gets.
        ch.filterHz = c == 0 ? 0 : 8000;
        ch.amplitudeFullScale = 2200 + c;
    }
    block.selectedChannel = 1;
    block.waveSpeed = 4950;
    return block;
}

// Runs the same save to a new file and over its own source, since the second has to finish reading
// the source before it is replaced.
TEST(SaveAnalysisAs, ReplacesOnlyTheAnalysisBlockAndReadsBack) {
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "over the source" : "to a new file");
        test::TempFolder folder;
        // 7200 is 32 bytes more than the layout uses.
        const auto original = NoisyImage(7200); // extra bytes are carried over
        PtBuilder::WriteBytes(folder / "in.pt", original);
        const std::string dest = inPlace ? folder / "in.pt" : folder / "out.pt";

        ASSERT_TRUE(SaveAnalysisAs(folder / "in.pt", dest, SampleBlock()).ok());

        const auto saved = ReadBytes(dest);
        ASSERT_EQ(saved.size(), original.size());
        // The end is exclusive, so the byte at kAnalysisEnd already belongs to the part that must
        // stay as it was.
        for (std::size_t i = 0; i < saved.size(); ++i) {
            if (i < pt::kAnalysisBegin || i >= pt::kAnalysisEnd) {
                ASSERT_EQ(saved[i], original[i]) << "byte " << i;
            }
        }
        // Only with a separate destination is there still a source to compare.
        if (!inPlace) {
            EXPECT_EQ(ReadBytes(folder / "in.pt"), original);
        }

        auto r = std::make_unique<FileData>();
        ASSERT_TRUE(r->LoadFromFile(dest).ok());
        EXPECT_EQ(r->analysedFlag, 1);
        EXPECT_EQ(r->topIndex, (std::array<std::int32_t, 3>{40, 41, 42}));
        // The middle 0 is the index 91 that had no flag. In the next line the last 0 comes from
        // the -1.
        EXPECT_EQ(r->exposedIndex, (std::array<std::int32_t, 3>{90, 0, 92}));
        EXPECT_EQ(r->bottomIndex, (std::array<std::int32_t, 3>{600, 601, 0}));
        EXPECT_EQ(r->totalLength, (std::array<float, 3>{2.125f, 3.125f, 4.125f}));
        EXPECT_EQ(r->exposedLength, (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
        EXPECT_EQ(r->embeddedDepth, (std::array<float, 3>{1.625f, 2.625f, 3.625f}));
        EXPECT_EQ(r->topTime, (std::array<std::int32_t, 3>{200, 201, 202}));
        EXPECT_EQ(r->bottomTime, (std::array<std::int32_t, 3>{3000, 3001, 3002}));
        EXPECT_EQ(r->channelFilter, (std::array<std::int32_t, 3>{0, 8000, 8000}));
        EXPECT_EQ(r->channelAmplitude, (std::array<std::int32_t, 3>{2200, 2201, 2202}));
        EXPECT_EQ(r->selectedChannel, 1);
        EXPECT_EQ(r->waveSpeed, 4950);
        // The instrument's wave speed lies in the header, outside the analysis block, so the 4950
        // saved above does not reach it.
        EXPECT_EQ(r->deviceWaveSpeed, 5100);
        EXPECT_EQ(r->reportInfo.project, "old project");

        // Saving what was loaded gives the same bytes again.
        AnalysisBlock again;
        // All flags are set to 1 here. The indices that were dropped are already 0 after loading,
        // so storing them as set gives 0 again and the bytes can match.
        for (std::size_t c = 0; c < 3; ++c)
            again.channels[c] = {.topIndex = r->topIndex[c],
                                 .exposedIndex = r->exposedIndex[c],
                                 .bottomIndex = r->bottomIndex[c],
                                 .topSet = 1,
                                 .exposedSet = 1,
                                 .bottomSet = 1,
                                 .filterHz = r->channelFilter[c],
                                 .amplitudeFullScale = r->channelAmplitude[c],
                                 .totalLength = r->totalLength[c],
                                 .exposedLength = r->exposedLength[c],
                                 .embeddedDepth = r->embeddedDepth[c],
                                 .topTime = r->topTime[c],
                                 .bottomTime = r->bottomTime[c]};
        again.selectedChannel = r->selectedChannel;
        again.waveSpeed = r->waveSpeed;
        ASSERT_TRUE(SaveAnalysisAs(dest, folder / "again.pt", again).ok());
        EXPECT_EQ(ReadBytes(folder / "again.pt"), saved);
    }
}

// Each failing save must report the right kind of error, leave no extra file and keep the existing
// destination.
TEST(SaveAnalysisAs, Failures) {
    test::TempFolder folder;
    PtBuilder::WriteBytes(folder / "in.pt", NoisyImage());
    // The analysis block's last word is at 132..135, so a file of 135 bytes is one byte too short
    // to hold it.
    PtBuilder::WriteBytes(folder / "short.pt", NoisyImage(135));
    // An earlier file at the destination. Its 500 bytes differ in length from anything a save
    // would write, so even a partial replacement shows.
    PtBuilder::WriteBytes(folder / "dest.pt", NoisyImage(500));
    PtBuilder::WriteBytes(folder / "plain-file", {1, 2, 3});

    struct Case {
        const char* name;
        std::string source;
        std::string dest;
        ErrorCode code;
        std::string detail; // empty: any reason
    };
    // The exact reason is compared where the system error is certain, such as ENOENT for a missing
    // path or ENOTDIR for a path that leads through a plain file. folder / "" names the folder
    // itself.
    const Case cases[] = {
        {"missing source", folder / "none.pt", folder / "dest.pt", ErrorCode::CannotRead,
         tarvell::data::SystemReason(ENOENT)},
        {"source is a folder", folder / "", folder / "dest.pt", ErrorCode::CannotRead, ""},
        {"source too short to patch", folder / "short.pt", folder / "dest.pt", ErrorCode::BadFormat,
         ""},
        {"destination folder missing", folder / "in.pt", folder / "none/dest.pt",
         ErrorCode::CannotCreate, tarvell::data::SystemReason(ENOENT)},
        {"destination inside a file", folder / "in.pt", folder / "plain-file/dest.pt",
         ErrorCode::CannotCreate, tarvell::data::SystemReason(ENOTDIR)},
        {"destination is a folder", folder / "in.pt", folder / "", ErrorCode::CannotCreate, ""},
    };
    // Taken before the first case and compared after each one, so a temporary file left by any of
    // them is noticed.
    const auto entries = folder.Entries();
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const Status status = SaveAnalysisAs(tc.source, tc.dest, SampleBlock());
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code, tc.code);
        if (!tc.detail.empty()) {
            EXPECT_EQ(status.error().detail, tc.detail);
        }
        EXPECT_EQ(folder.Entries(), entries);
        EXPECT_EQ(ReadBytes(folder / "dest.pt"), NoisyImage(500));
    }
}

// Compares the whole file after a save: the flag, the six strings each ended by a zero, and
// nothing else may change.
TEST(SaveReportInfo, WritesSixValuesAndNothingElse) {
    struct Case {
        const char* name;
        ReportInfo info;
        std::string block; // bytes expected from 204
    };
    // Blocks hold zeros, so their lengths are given: 22 for the ASCII case, and 26 for the Chinese
    // one at two bytes a character. The ASCII literal is split before 2024 because \0 followed by
    // a digit would be read as a longer octal escape. The longest case takes 255 + 5 + 25 + 1 =
    // 286 bytes and fills 204..489 exactly.
    const Case cases[] = {
        {"all empty", {}, std::string(6, '\0')},
        {"ASCII",
         {"T", "P", "N7", "2024-05-17", "U", "I"},
         std::string("T\0P\0N7\0"
                     "2024-05-17\0U\0I\0",
                     22)},
        {"Chinese in the legacy code page",
         {"工程", "", "立柱", "", "检测单位", "张三"},
         std::string("\xB9\xA4\xB3\xCC\0\0\xC1\xA2\xD6\xF9\0\0"
                     "\xBC\xEC\xB2\xE2\xB5\xA5\xCE\xBB\0\xD5\xC5\xC8\xFD\0",
                     26)},
        {"longest values that fit",
         {std::string(255, 'a'), "", "", "", "", std::string(25, 'b')},
         std::string(255, 'a') + std::string(5, '\0') + std::string(25, 'b') + '\0'},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        test::TempFolder folder;
        const auto original = NoisyImage();
        PtBuilder::WriteBytes(folder / "a.pt", original);

        ASSERT_TRUE(SaveReportInfo(folder / "a.pt", tc.info).ok());

        auto expected = original;
        PtBuilder::Put(expected, pt::kReportInfoFlag, std::int32_t{1});
        // Only the new block is laid over the old bytes. In the all-empty case 204..209 become
        // zero while the "tle" of "old title" at 210..212 stays in the file; the reader does not
        // get to it, as it takes six strings and stops.
        std::copy(tc.block.begin(), tc.block.end(), expected.begin() + pt::kReportStrings);
        EXPECT_EQ(ReadBytes(folder / "a.pt"), expected);
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"a.pt"});

        // Loading turns the legacy bytes back into UTF-8, so the values must equal those passed
        // in, including the empty ones.
        auto r = std::make_unique<FileData>();
        ASSERT_TRUE(r->LoadFromFile(folder / "a.pt").ok());
        EXPECT_EQ(r->hasReportInfo, 1);
        EXPECT_EQ(r->reportInfo, tc.info);
    }
}

// The save stores "typed" in the metadata block, but the instrument's flag and post number from
// 490 on lie past that block and are kept. The loader therefore still prefers K7+050, while the
// other strings are the new ones.
TEST(SaveReportInfo, InstrumentPostNumberStillWinsAfterASave) {
    test::TempFolder folder;
    PtBuilder b;
    b.postNoOverride = 1;
    b.postNo = "K7+050";
    b.WriteTo(folder / "a.pt");
    ASSERT_TRUE(SaveReportInfo(folder / "a.pt", {"t", "p", "typed", "", "", ""}).ok());
    FileData record;
    ASSERT_TRUE(record.LoadFromFile(folder / "a.pt").ok());
    EXPECT_EQ(record.reportInfo.postNo, "K7+050");
    EXPECT_EQ(record.reportInfo.project, "p");
}

// Each case goes just past one limit, and the file must be the same afterwards, byte for byte.
TEST(SaveReportInfo, RefusesWhatDoesNotFitAndWritesNothing) {
    // 128 characters give 256 bytes in the legacy code page but 384 in UTF-8. The limit applies to
    // the encoded length, so the check has to come after the conversion.
    const std::string han128 = [] {
        std::string s;
        for (int i = 0; i < 128; ++i)
            s += "柱"; // two bytes each in the legacy code page
        return s;
    }();
    struct Case {
        const char* name;
        ReportInfo info;
        std::size_t size;
        ErrorCode code;
    };
    // A value may have 255 bytes, so 256 is the first length refused. In the block case each value
    // is short enough alone, but together they need 255 + 5 + 26 + 1 = 287 bytes and would reach
    // offset 490, where the instrument's flag begins. A zero byte inside a value would end it
    // early and shift the strings after it. A file of 489 bytes lacks the block's last byte, which
    // is at 489.
    const Case cases[] = {
        {"value of 256 bytes",
         {"", "", "", std::string(256, 'x'), "", ""},
         7168,
         ErrorCode::DoesNotFit},
        {"Chinese value of 256 bytes once encoded",
         {han128, "", "", "", "", ""},
         7168,
         ErrorCode::DoesNotFit},
        {"block one byte past 489",
         {std::string(255, 'a'), "", "", "", "", std::string(26, 'b')},
         7168,
         ErrorCode::DoesNotFit},
        {"value with a zero byte",
         {std::string("a\0b", 3), "", "", "", "", ""},
         7168,
         ErrorCode::DoesNotFit},
        {"value that is not UTF-8", {"\xFF", "", "", "", "", ""}, 7168, ErrorCode::DoesNotFit},
        {"file too short for the block", {"t", "", "", "", "", ""}, 489, ErrorCode::BadFormat},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        test::TempFolder folder;
        const auto original = NoisyImage(tc.size);
        PtBuilder::WriteBytes(folder / "a.pt", original);
        const Status status = SaveReportInfo(folder / "a.pt", tc.info);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code, tc.code);
        // A refusal must come with a reason as text, whatever its wording.
        EXPECT_FALSE(status.error().detail.empty());
        EXPECT_EQ(ReadBytes(folder / "a.pt"), original);
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"a.pt"});
    }

    // A file that cannot be opened is reported as CannotRead, not as a wrong format.
    const Status missing = SaveReportInfo("/nonexistent/a.pt", {});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, ErrorCode::CannotRead);
}

// Whatever a user names on the command line or the list offers: only a file that loads as a
// measurement file is patched, and in a code page that cannot put a zero byte into the text.
TEST(SaveReportInfo, WritesOnlyIntoAMeasurementFileInAUsableCodePage) {
    std::string readme = "# Tarvell\n\nAnalysis program for the post embedded-depth tester.\n";
    // The text grows to at least 600 bytes, past the end of the metadata block at 489, so it
    // cannot be refused merely for being too short to patch.
    while (readme.size() < 600)
        readme += "Build with cmake and ninja; run the tests under ASan and UBSan.\n";
    PtBuilder badDate;
    badDate.month = 13;
    auto truncated = NoisyImage();
    // The cut at 3000 falls inside channel 0, whose samples run from 1024 to 3071. The metadata
    // block is complete, so the refusal has to come from checking the file as a whole.
    truncated.resize(3000);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* codePage;
        ErrorCode code;
    };
    // The three bad files use a usable code page, and the two bad code pages use a good file, so
    // each case has one cause. In UTF-16 the characters used here contain no zero byte (工 is
    // U+5DE5), so looking for zeros in this encoded text would not be enough to refuse that code
    // page.
    const Case cases[] = {
        {"README-like text", {readme.begin(), readme.end()}, "GB18030", ErrorCode::BadFormat},
        {"truncated measurement file", truncated, "GB18030", ErrorCode::BadFormat},
        {"invalid test date", badDate.Build(), "GB18030", ErrorCode::BadFormat},
        {"code page UTF-16", NoisyImage(), "UTF-16", ErrorCode::DoesNotFit},
        {"code page UTF-32LE", NoisyImage(), "UTF-32LE", ErrorCode::DoesNotFit},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        test::TempFolder folder;
        PtBuilder::WriteBytes(folder / "a.pt", tc.file);
        const Status status =
            SaveReportInfo(folder / "a.pt", {"工程", "", "", "", "", "张三"}, tc.codePage);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code, tc.code);
        EXPECT_FALSE(status.error().detail.empty());
        EXPECT_EQ(ReadBytes(folder / "a.pt"), tc.file);
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"a.pt"});
    }
}

TEST(SaveReportInfoBatch, UsesEachFilesOwnNameAndStopsAtTheFirstFailure) {
    test::TempFolder folder;
    // Four files in the order they are saved: one with a name, one without, one that does not load
    // because its sample count is 0, and a good one after it that must not be reached.
    PtBuilder named;
    named.fileText = "K1+200";
    named.WriteTo(folder / "1.pt");
    PtBuilder unnamed;
    unnamed.fileText = "";
    unnamed.WriteTo(folder / "2.pt");
    PtBuilder broken;
    broken.sampleCount = 0;
    broken.WriteTo(folder / "3.pt");
    named.WriteTo(folder / "4.pt");
    // The fourth file would be accepted on its own, so it stays unchanged only if the batch really
    // stops at the third.
    const auto fourth = ReadBytes(folder / "4.pt");

    const std::vector<std::string> paths = {folder / "1.pt", folder / "2.pt", folder / "3.pt",
                                            folder / "4.pt"};
    const ReportInfo info{"工程", "项目", "typed", "2024", "单位", "人"};
    const BatchOutcome outcome = SaveReportInfoBatch(paths, info);

    // Two files were saved before the failure, and failedIndex counts from 0, so both numbers are
    // 2. The files saved before the failure keep their new metadata, as the loads below show.
    EXPECT_EQ(outcome.saved, 2u);
    ASSERT_TRUE(outcome.failure.has_value());
    EXPECT_EQ(outcome.failure->code, ErrorCode::BadFormat);
    EXPECT_EQ(outcome.failedIndex, 2u);
    EXPECT_EQ(ReadBytes(folder / "4.pt"), fourth);

    FileData record;
    ASSERT_TRUE(record.LoadFromFile(folder / "1.pt").ok());
    EXPECT_EQ(record.reportInfo, (ReportInfo{"工程", "项目", "K1+200", "2024", "单位", "人"}));
    ASSERT_TRUE(record.LoadFromFile(folder / "2.pt").ok());
    // The second file has no name of its own, so the post number "typed" from info is kept.
    EXPECT_EQ(record.reportInfo, info);

    // Repeats the save on the two good files, which already carry metadata; a batch that runs to
    // its end reports no failure.
    const BatchOutcome all = SaveReportInfoBatch(std::span(paths).first(2), info);
    EXPECT_EQ(all.saved, 2u);
    EXPECT_FALSE(all.failure.has_value());
}

} // namespace
} // namespace tarvell::data

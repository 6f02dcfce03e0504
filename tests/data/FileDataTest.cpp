/*
 * Builds measurement files byte by byte with PtBuilder, parses them into FileData records and
 * compares the fields, first from memory and later from disk. The tests fix three rules of a
 * parse: a rejected file leaves the record as it was, an accepted one replaces what the file
 * stores, and filtered samples survive both. Much of the rest probes the edges of the format, with
 * tables whose entries change a builder before it is turned into bytes. The closing test gives
 * pipes, devices and a folder to the functions that open files by path.
 */
#include "data/FileData.h"
#include "data/PtLayout.h"
#include "data/PtWriters.h"
#include "data/RegularFile.h"
#include "data/SafeFile.h"

#include "Printers.h"
#include "data/SystemReason.h"
#include "support/PtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvell::data {
namespace {

using test::PtBuilder;

// Records are large; tests keep them on the heap.
std::unique_ptr<FileData> Parsed(const std::vector<std::uint8_t>& bytes) {
    // The parse is checked with EXPECT because a fatal assertion needs a function returning void.
    // After a failed parse the caller therefore still gets a record, one holding the defaults.
    auto record = std::make_unique<FileData>();
    const Status status = ParsePt(bytes, *record);
    EXPECT_TRUE(status.ok()) << (status.ok() ? "" : status.error().detail);
    return record;
}

// Taking a view keeps zero bytes inside the text, provided the caller passes a string of known
// length; a bare literal would end at its first zero.
std::vector<std::uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// Files of this program hold 0 or 1; another value is where the two readings part.
TEST(FileData, ReportInfoFlagReadings) {
    const struct {
        std::int32_t flag;
        bool nonZero;
        bool exactlyOne;
    } cases[] = {{0, false, false}, {1, true, true}, {2, true, false}, {-1, true, false}};
    const auto record = std::make_unique<FileData>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        record->hasReportInfo = c.flag;
        EXPECT_EQ(HasReportInfo(*record, ReportInfoFlag::NonZero), c.nonZero);
        EXPECT_EQ(HasReportInfo(*record, ReportInfoFlag::ExactlyOne), c.exactlyOne);
    }
}

// The amplitude and filter defaults are also what a file without analysis gets, see
// AnalysisFlagDecidesWhereSettingsComeFrom, so a change to them shows in both tests.
TEST(FileData, FreshRecordShowsTheDefaults) {
    const auto r = std::make_unique<FileData>();
    EXPECT_EQ(r->channelAmplitude, (std::array<std::int32_t, 3>{1700, 1700, 1700}));
    EXPECT_EQ(r->channelFilter, (std::array<std::int32_t, 3>{10000, 10000, 10000}));
    EXPECT_EQ(r->projectText, "Project");
    EXPECT_EQ(r->fileText, "File");
    for (const auto* markers : {&r->topIndex, &r->exposedIndex, &r->bottomIndex})
        EXPECT_EQ(*markers, (std::array<std::int32_t, 3>{0, 0, 0})); // none set
    EXPECT_EQ(r->reportInfo, ReportInfo{});
}

// Neighbouring fields and the three channels hold different values, so a swapped or shifted read
// shows up as a wrong number. The fractions are exact in binary, which allows comparing floats
// with EXPECT_EQ.
TEST(LoadFromFile, ReadsEveryFieldFromItsPlace) {
    PtBuilder b;
    // Without the flag the filters, amplitudes and wave speed would not be taken from the values
    // set below.
    b.analysedFlag = 1;
    for (int c = 0; c < 3; ++c) {
        const auto i = static_cast<std::size_t>(c);
        b.topIndex[i] = 10 + c;
        b.exposedIndex[i] = 20 + c;
        b.bottomIndex[i] = 30 + c;
        b.totalLength[i] = 1.5f + static_cast<float>(c);
        b.exposedLength[i] = 0.25f + static_cast<float>(c);
        b.embeddedDepth[i] = 1.125f + static_cast<float>(c);
        b.topTime[i] = 100 + c;
        b.bottomTime[i] = 900 + c;
        b.channelFilter[i] = 3000 + c;
        b.channelAmplitude[i] = 800 + c;
        // The first and last samples stand out from the filling, so a block read one place off is
        // noticed at either end. Channel 1 holds 2000, then -8 throughout, then -32767, which also
        // shows that the sign is kept.
        b.samples[i] = std::vector<std::int16_t>(1024, static_cast<std::int16_t>(-7 - c));
        b.samples[i].front() = static_cast<std::int16_t>(1000 * (c + 1));
        b.samples[i].back() = static_cast<std::int16_t>(-32768 + c);
    }
    b.selectedChannel = 2;
    b.waveSpeed = 4870;
    b.hasReportInfo = 1;
    b.highPass = 11;
    b.lowPass = 4999;
    b.sampleInterval = 8;
    // Half the slots in use, yet slot 1023 is expected below with its stored value: the count does
    // not limit how many samples are copied.
    b.sampleCount = 512;
    // The negative value and the one above 65535 show that these are read as signed 32-bit words.
    b.deviceParam1to4 = {-1, 2, 3, 400000};
    b.deviceWaveSpeed = 5100;
    b.deviceParam5 = 5;
    b.deviceParam6 = 6;
    b.exposedLengthHint = 0.75f;
    b.deviceParam7 = 7;
    b.projectText = "G15";
    b.fileText = "K88+100";
    b.year = 2023;
    b.month = 11;
    b.day = 3;

    const auto r = Parsed(b.Build());
    EXPECT_EQ(r->topIndex, (std::array<std::int32_t, 3>{10, 11, 12}));
    EXPECT_EQ(r->exposedIndex, (std::array<std::int32_t, 3>{20, 21, 22}));
    EXPECT_EQ(r->bottomIndex, (std::array<std::int32_t, 3>{30, 31, 32}));
    EXPECT_EQ(r->totalLength, (std::array<float, 3>{1.5f, 2.5f, 3.5f}));
    EXPECT_EQ(r->exposedLength, (std::array<float, 3>{0.25f, 1.25f, 2.25f}));
    EXPECT_EQ(r->embeddedDepth, (std::array<float, 3>{1.125f, 2.125f, 3.125f}));
    EXPECT_EQ(r->topTime, (std::array<std::int32_t, 3>{100, 101, 102}));
    EXPECT_EQ(r->bottomTime, (std::array<std::int32_t, 3>{900, 901, 902}));
    EXPECT_EQ(r->channelFilter, (std::array<std::int32_t, 3>{3000, 3001, 3002}));
    EXPECT_EQ(r->channelAmplitude, (std::array<std::int32_t, 3>{800, 801, 802}));
    EXPECT_EQ(r->analysedFlag, 1);
    EXPECT_EQ(r->selectedChannel, 2);
    EXPECT_EQ(r->waveSpeed, 4870);
    EXPECT_EQ(r->deviceWaveSpeed, 5100);
    EXPECT_EQ(r->hasReportInfo, 1);
    EXPECT_EQ(r->highPass, 11);
    EXPECT_EQ(r->lowPass, 4999);
    EXPECT_EQ(r->sampleInterval, 8);
    EXPECT_EQ(r->sampleCount, 512);
    EXPECT_EQ(r->deviceParam1, -1);
    EXPECT_EQ(r->deviceParam2, 2);
    EXPECT_EQ(r->deviceParam3, 3);
    EXPECT_EQ(r->deviceParam4, 400000);
    EXPECT_EQ(r->deviceParam5, 5);
    EXPECT_EQ(r->deviceParam6, 6);
    EXPECT_EQ(r->exposedLengthHint, 0.75f);
    EXPECT_EQ(r->deviceParam7, 7);
    EXPECT_EQ(r->projectText, "G15");
    EXPECT_EQ(r->fileText, "K88+100");
    // Day 3 comes out as 03, as the formatter pads to two digits.
    EXPECT_EQ(FormatDate(r->testDate), "2023-11-03");
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(r->rawSamples[c][0], 1000 * static_cast<int>(c + 1));
        EXPECT_EQ(r->rawSamples[c][1], -7 - static_cast<int>(c));
        EXPECT_EQ(r->rawSamples[c][1023], -32768 + static_cast<int>(c));
    }
}

TEST(LoadFromFile, AnalysisFlagDecidesWhereSettingsComeFrom) {
    struct Case {
        std::int32_t flag;
        bool fromBlock;
    };
    // Any value but 0 counts as analysed, so -3 must behave like 1.
    for (const Case& tc : {Case{0, false}, Case{1, true}, Case{-3, true}}) {
        SCOPED_TRACE(tc.flag);
        PtBuilder b;
        b.analysedFlag = tc.flag;
        b.channelFilter = {111, 222, 333};
        b.channelAmplitude = {444, 555, 666};
        b.waveSpeed = 4800;
        b.deviceWaveSpeed = 5150;
        auto r = std::make_unique<FileData>();
        // A record is reused between files, so the test starts from a value that the parse could
        // leave behind.
        r->deviceWaveSpeed = 42; // left from an earlier file
        ASSERT_TRUE(ParsePt(b.Build(), *r).ok());
        if (tc.fromBlock) {
            EXPECT_EQ(r->channelFilter, (std::array<std::int32_t, 3>{111, 222, 333}));
            EXPECT_EQ(r->channelAmplitude, (std::array<std::int32_t, 3>{444, 555, 666}));
            EXPECT_EQ(r->waveSpeed, 4800);
            EXPECT_EQ(r->deviceWaveSpeed, 5150);
        } else {
            EXPECT_EQ(r->channelFilter, (std::array<std::int32_t, 3>{10000, 10000, 10000}));
            EXPECT_EQ(r->channelAmplitude, (std::array<std::int32_t, 3>{1700, 1700, 1700}));
            // Without analysis the instrument's speed of 5150 becomes the working wave speed,
            // while the record's own deviceWaveSpeed is not written and keeps 42.
            EXPECT_EQ(r->waveSpeed, 5150);
            EXPECT_EQ(r->deviceWaveSpeed, 42);
        }
    }
}

TEST(LoadFromFile, SelectedChannelIsAChannelOrNone) {
    // After loading, -1 is the sole value outside 0 to 2. The stored 3 is the first number past
    // the last channel, and the two extremes catch a check that overflows or looks at one side
    // only.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {-1, -1}, {0, 0}, {2, 2}, {3, -1}, {-2, -1}, {INT32_MIN, -1}, {INT32_MAX, -1}};
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        PtBuilder b;
        b.analysedFlag = 1;
        b.selectedChannel = stored;
        EXPECT_EQ(Parsed(b.Build())->selectedChannel, expected);
    }
}

TEST(LoadFromFile, RejectsInvalidFilesAndKeepsThePreviousRecord) {
    struct Case {
        const char* name;
        std::function<void(PtBuilder&)> change;
    };
    // The entries spoil an otherwise valid file. A whole one needs 7168 bytes: the samples start
    // at 1024, and three channels of 1024 two-byte values add 6144. A file name of 452 bytes from
    // 572 ends at 1024 and leaves no room for its zero byte. With 440 bytes the name, its zero and
    // three four-byte date words reach 572 + 440 + 1 + 12 = 1025, one byte into the samples.
    const Case cases[] = {
        {"empty file", [](PtBuilder& b) { b.size = 0; }},
        {"one byte short", [](PtBuilder& b) { b.size = 7167; }},
        {"no samples", [](PtBuilder& b) { b.sampleCount = 0; }},
        {"negative sample count", [](PtBuilder& b) { b.sampleCount = -1; }},
        {"more samples than the file holds", [](PtBuilder& b) { b.sampleCount = 1025; }},
        {"zero interval", [](PtBuilder& b) { b.sampleInterval = 0; }},
        {"negative interval", [](PtBuilder& b) { b.sampleInterval = -4; }},
        {"project name runs into the samples",
         [](PtBuilder& b) { b.projectText = std::string(460, 'A'); }},
        {"file name runs into the samples",
         [](PtBuilder& b) { b.fileText = std::string(452, 'F'); }},
        // the file name starts at 572; with 440 bytes the date words would end at 1025
        {"date runs into the samples", [](PtBuilder& b) { b.fileText = std::string(440, 'F'); }},
        {"year before 1900", [](PtBuilder& b) { b.year = 1899; }},
        {"month 0", [](PtBuilder& b) { b.month = 0; }},
        {"month 13", [](PtBuilder& b) { b.month = 13; }},
        {"day 0", [](PtBuilder& b) { b.day = 0; }},
        {"day 32", [](PtBuilder& b) { b.day = 32; }},
    };

    // The earlier record differs from a fresh one in its flag, texts and samples, so that a
    // partial overwrite or a reset to defaults by a failed parse would show.
    PtBuilder previous;
    previous.analysedFlag = 1;
    previous.projectText = "Earlier";
    previous.samples[1] = {5, 6, 7};
    previous.reportStrings = {"t", "p", "n", "d", "u", "i"};
    auto record = Parsed(previous.Build());
    // Set by hand because filtered samples do not come from the file.
    record->filteredSamples[2][9] = 99;
    const auto before = std::make_unique<FileData>(*record);

    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        PtBuilder b;
        b.samples[0] = {1, 2, 3};
        tc.change(b);
        // The same record goes through the whole table, so the parse has to check everything
        // before it stores anything.
        const Status status = ParsePt(b.Build(), *record);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code, ErrorCode::BadFormat);
        EXPECT_FALSE(status.error().detail.empty());
        EXPECT_TRUE(*record == *before);
    }
}

TEST(LoadFromFile, AcceptsTheLimitsOfTheFormat) {
    // These are the accepted neighbours of the rejected values above: 1 and 1024 samples, an
    // interval of 1, the year 1900. A name of 439 bytes gives 572 + 439 + 1 + 12 = 1024, which
    // just fits. Bytes after the record, as with a size of 9000, are no error.
    const std::function<void(PtBuilder&)> cases[] = {
        [](PtBuilder& b) { b.sampleCount = 1; },
        [](PtBuilder& b) { b.sampleCount = 1024; },
        [](PtBuilder& b) { b.sampleInterval = 1; },
        // the date words end exactly at 1024
        [](PtBuilder& b) { b.fileText = std::string(439, 'F'); },
        [](PtBuilder& b) { b.projectText = b.fileText = ""; },
        [](PtBuilder& b) { b.year = 1900, b.month = 1, b.day = 1; },
        [](PtBuilder& b) { b.year = 2024, b.month = 12, b.day = 31; },
        [](PtBuilder& b) { b.size = 9000; },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        PtBuilder b;
        cases[i](b);
        FileData record;
        const Status status = ParsePt(b.Build(), record);
        EXPECT_TRUE(status.ok()) << (status.ok() ? "" : status.error().detail);
        // Shows that the longest name is not cut and that an empty one stays empty instead of
        // falling back to the default "File".
        EXPECT_EQ(record.fileText, b.fileText);
    }
}

// The day is checked against 1 to 31 whatever the month, and the date is not normalised: February
// 31 must not turn into March 3.
TEST(LoadFromFile, DayBeyondTheMonthIsKeptAsRead) {
    PtBuilder b;
    b.year = 2023;
    b.month = 2;
    b.day = 31;
    EXPECT_EQ(FormatDate(Parsed(b.Build())->testDate), "2023-02-31");
}

TEST(LoadFromFile, KeepsFilteredSamplesAndClearsUnusedRawSlots) {
    // The channel arrays are longer than the 1024 samples a file holds, so a reused record can
    // carry older values in the slots beyond.
    auto record = std::make_unique<FileData>();
    record->filteredSamples[1][5] = 123;
    record->filteredSamples[0][2000] = -5;
    // A leftover in a slot the file does not fill; the loop at the end expects it to be zeroed.
    record->rawSamples[2][1500] = 77;
    PtBuilder b;
    b.samples[2] = std::vector<std::int16_t>(1024, 3);
    ASSERT_TRUE(ParsePt(b.Build(), *record).ok());
    EXPECT_EQ(record->filteredSamples[1][5], 123);
    EXPECT_EQ(record->filteredSamples[0][2000], -5);
    // The last slot filled from the file, so the clearing must begin at 1024 and not one earlier.
    EXPECT_EQ(record->rawSamples[2][1023], 3);
    for (const auto& channel : record->rawSamples)
        for (std::size_t k = 1024; k < channel.size(); ++k)
            ASSERT_EQ(channel[k], 0) << k;
}

TEST(LoadFromFile, ReportStrings) {
    // Longer than the 255 bytes kept of a value, yet short enough that its zero byte and the other
    // five values still fit into the 286-byte block. Reading must go on after the real end of the
    // value, not after the cut, or the rest of the B's would land in the next one.
    const std::string longB(270, 'B');
    struct Case {
        const char* name;
        std::function<void(PtBuilder&)> change;
        ReportInfo expected;
    };
    const Case cases[] = {
        {"absent", [](PtBuilder&) {}, {}},
        {"six values in order",
         [](PtBuilder& b) { b.reportStrings = {"T", "Pr", "N1", "2024", "U", "I"}; },
         {"T", "Pr", "N1", "2024", "U", "I"}},
        {"legacy Chinese",
         [](PtBuilder& b) {
             // Two bytes per character in the legacy code page; the expected texts are UTF-8.
             b.reportStrings = {"\xB9\xA4\xB3\xCC", "", "\xC1\xA2\xD6\xF9", "", "",
                                "\xD5\xC5\xC8\xFD"};
         },
         {"工程", "", "立柱", "", "", "张三"}},
        {"bytes that decode to nothing",
         [](PtBuilder& b) {
             // The literal is split because b is a hex digit and would be taken into the escape.
             // Each undecodable byte gives one replacement character and the b after it survives;
             // the second and third values are lead bytes whose partner is missing.
             b.reportStrings = {"a\xFF"
                                "b",
                                "\x81",
                                "\xB9",
                                "",
                                "",
                                ""};
         },
         {"a\uFFFDb", "\uFFFD", "\uFFFD", "", "", ""}},
        {"no zero byte before the override flag",
         [](PtBuilder& b) { b.reportRaw = std::vector<std::uint8_t>(286, 'A'); },
         {std::string(255, 'A'), "", "", "", "", ""}},
        {"last value runs to the end of the block",
         [](PtBuilder& b) {
             // The length of 10 is needed because a string made from the bare literal would stop
             // after the a.
             b.reportRaw = Bytes(std::string("a\0b\0c\0d\0e\0", 10));
             // Leaves 276 Z's and no closing zero byte, so the last value ends with the block and
             // is then cut to 255.
             b.reportRaw.resize(286, 'Z');
         },
         {"a", "b", "c", "d", "e", std::string(255, 'Z')}},
        {"value over 255 bytes is cut, the next one still read",
         [&](PtBuilder& b) { b.reportStrings = {longB, "p", "", "", "", "i"}; },
         {std::string(255, 'B'), "p", "", "", "", "i"}},
        {"instrument post number replaces the typed one",
         [](PtBuilder& b) {
             // The typed number fills the third value, the only one the instrument's number may
             // replace.
             b.reportStrings = {"", "", "typed", "", "", ""};
             b.postNoOverride = 1;
             b.postNo = "K12+300";
         },
         {"", "", "K12+300", "", "", ""}},
        {"instrument post number filling its field",
         [](PtBuilder& b) {
             // Again any value but 0 counts as set. The 18 digits leave no room for a zero byte,
             // so the reader has to stop at the field's end; the Z put there after Build would
             // otherwise appear as a nineteenth character.
             b.postNoOverride = -1;
             b.postNo = std::string(18, '9');
         },
         {"", "", std::string(18, '9'), "", "", ""}},
        {"instrument post number ignored without the flag",
         [](PtBuilder& b) {
             // Here the flag is left as the builder has it, so a filled field alone must not
             // displace the typed number.
             b.reportStrings = {"", "", "typed", "", "", ""};
             b.postNo = "K12+300";
         },
         {"", "", "typed", "", "", ""}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        PtBuilder b;
        tc.change(b);
        auto bytes = b.Build();
        bytes[pt::kPostNoEnd] = 'Z'; // never part of the post number
        EXPECT_EQ(Parsed(bytes)->reportInfo, tc.expected);
    }
}

TEST(LoadFromFile, InstrumentStringsUseTheLegacyCodePage) {
    PtBuilder b;
    b.projectText = "\xB9\xA4\xB3\xCC";
    // ASCII mixes with two-byte characters: six bytes become two characters and -1.
    b.fileText = "\xC1\xA2\xD6\xF9-1";
    const auto r = Parsed(b.Build());
    EXPECT_EQ(r->projectText, "工程");
    EXPECT_EQ(r->fileText, "立柱-1");
}

TEST(LoadFromFile, FromDisk) {
    test::TempFolder folder;
    PtBuilder b;
    b.fileText = "disk";
    b.size = 8000; // extra bytes after the record are allowed
    b.WriteTo(folder / "a.pt");
    FileData record;
    ASSERT_TRUE(record.LoadFromFile(folder / "a.pt").ok());
    EXPECT_EQ(record.fileText, "disk");

    const Status missing = record.LoadFromFile(folder / "missing.pt");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, ErrorCode::CannotRead);
    // The detail is the system's own wording for the error, so the expected text is asked for in
    // the same way instead of being written out.
    EXPECT_EQ(missing.error().detail, tarvell::data::SystemReason(ENOENT));

    // Joining an empty name gives the folder itself, which exists but cannot be read as a file;
    // this must be a read error, not a format error.
    const Status folderItself = record.LoadFromFile(folder / "");
    ASSERT_FALSE(folderItself.ok());
    EXPECT_EQ(folderItself.error().code, ErrorCode::CannotRead);

    // A plain open of a pipe for reading blocks until someone opens it for writing, which nobody
    // does here, so a wrong open would hang the test.
    ASSERT_EQ(::mkfifo((folder / "pipe.pt").c_str(), 0600), 0);
    EXPECT_FALSE(record.LoadFromFile(folder / "pipe.pt").ok()); // and does not wait for a writer

    // This file can be read, but 100 bytes are far below a whole record, hence the other error
    // code.
    b.size = 100;
    b.WriteTo(folder / "short.pt");
    const Status shortFile = record.LoadFromFile(folder / "short.pt");
    ASSERT_FALSE(shortFile.ok());
    EXPECT_EQ(shortFile.error().code, ErrorCode::BadFormat);
    // The name from the first load is still there after the four failed ones.
    EXPECT_EQ(record.fileText, "disk");
}

// A listed file swapped for a pipe or a device: every reader refuses it at once, with one reason,
// even a pipe that holds a whole measurement file.
TEST(RegularFile, EveryReaderRefusesWhatIsNotARegularFileWithoutWaiting) {
    test::TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe.pt").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((folder / "fed.pt").c_str(), 0600), 0);
    // Opening a pipe for both reading and writing does not wait for a partner on Linux and gives
    // the write below a reader. The descriptor stays open until the end, since the buffered bytes
    // are lost once no one holds the pipe.
    const int writer = ::open((folder / "fed.pt").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const auto image = PtBuilder{}.Build();
    // The whole image must be in the pipe, or a reader could refuse it merely for being short.
    ASSERT_EQ(::write(writer, image.data(), image.size()), static_cast<ssize_t>(image.size()));

    // The functions return different types, so they are wrapped to give a Status. SaveReportInfo
    // belongs here although it writes, because it works on an existing measurement file.
    const std::function<Status(const std::string&)> readers[] = {
        [](const std::string& path) { return FileData{}.LoadFromFile(path); },
        [](const std::string& path) {
            const auto bytes = ReadWholeFile(path);
            return bytes ? Ok() : Status(bytes.error());
        },
        [](const std::string& path) {
            return SaveReportInfo(path, {"T", "", "", "", "", ""});
        },
    };
    // The two devices deliver bytes without end, so a reader that first reads to the end would
    // never return.
    for (const std::string& path :
         {folder / "pipe.pt", folder / "fed.pt", std::string("/dev/urandom"),
          std::string("/dev/zero"), folder / ""}) {
        for (std::size_t r = 0; r < std::size(readers); ++r) {
            SCOPED_TRACE(path + " reader " + std::to_string(r));
            const Status status = readers[r](path);
            ASSERT_FALSE(status.ok());
            EXPECT_EQ(status.error().code, ErrorCode::CannotRead);
            // The exact text is compared so that the folder, too, gives this reason and not the
            // system's message for directories.
            EXPECT_EQ(status.error().detail, kNotRegularFile);
        }
    }
    ::close(writer);
}

} // namespace
} // namespace tarvell::data

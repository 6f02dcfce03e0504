/*
 * Checks how a recovery journal is turned into bytes, kept in a file and judged fit to offer
 * again. Sample() builds a journal, EncodeJournal and DecodeJournal carry it through memory, and
 * WriteJournal, ReadJournal and RemoveJournal carry it through a file in the fixture's folder. The
 * test of the offer writes a recording and a journal that names it, changes the recording, and
 * then asks RecoverableJournal. JournalPath is tested apart, as a function of two folder strings.
 */
#include "app/RecoveryJournal.h"

#include "data/PtLayout.h"
#include "support/PtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

namespace tarvell::app {
namespace {

using tarvell::test::PtBuilder;

void ExpectSame(const RecoveryJournal& a, const RecoveryJournal& b) {
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.recording, b.recording);
    // Sample() puts a NaN in each channel, and NaN is unequal to itself under plain float
    // comparison. This check can therefore hold only if the channels' == treats two NaN lengths as
    // equal.
    EXPECT_EQ(a.analysis.channels, b.analysis.channels);
    EXPECT_EQ(a.analysis.selectedChannel, b.analysis.selectedChannel);
    EXPECT_EQ(a.analysis.waveSpeed, b.analysis.waveSpeed);
}

// Every field distinct and awkward: a NaN length, a negative index, a path with Chinese.
RecoveryJournal Sample(const std::string& path) {
    RecoveryJournal journal{path, 0x0123456789abcdefull, {}};
    for (int c = 0; c < 3; ++c) {
        data::ChannelAnalysis& ch = journal.analysis.channels[static_cast<std::size_t>(c)];
        // For c = 1 the base is 200, so the channel gets 201, 202, 203, then 207, 208, 212 and
        // -213. Values taken from the wrong field or channel then compare unequal.
        const std::int32_t base = 100 * (c + 1);
        ch = {base + 1,
              base + 2,
              base + 3,
              1,
              c % 2,
              1,
              base + 7,
              base + 8,
              1.5f * static_cast<float>(c),
              -0.25f,
              std::numeric_limits<float>::quiet_NaN(),
              base + 12,
              -(base + 13)};
    }
    journal.analysis.selectedChannel = 2;
    journal.analysis.waveSpeed = 4321;
    return journal;
}

class RecoveryJournalTest : public ::testing::Test {
protected:
    std::string File(const std::string& name) const { return folder / name; }

    tarvell::test::TempFolder folder;
};

TEST_F(RecoveryJournalTest, RoundTripsEveryFieldThroughItsFile) {
    const RecoveryJournal journal = Sample(File("现场") + "/P4.pt");
    auto decoded = DecodeJournal(EncodeJournal(journal));
    ASSERT_TRUE(decoded) << decoded.error().detail;
    ExpectSame(*decoded, journal);
    EXPECT_TRUE(std::isnan(decoded->analysis.channels[0].embeddedDepth));

    // The folder is made when missing; a second write replaces the first.
    const std::string path = File("state/tarvell/unsaved-analysis");
    // The two journals differ only in their path, so the path read back tells which of the writes
    // is in the file.
    ASSERT_TRUE(WriteJournal(path, Sample("other")));
    ASSERT_TRUE(WriteJournal(path, journal));
    auto read = ReadJournal(path);
    ASSERT_TRUE(read) << read.error().detail;
    ExpectSame(*read, journal);
    EXPECT_TRUE(RemoveJournal(path));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(RemoveJournal(path)) << "none left counts as removed";
    EXPECT_FALSE(ReadJournal(path));
}

// A journal cut short, with any byte changed, or with bytes after it is not taken for one.
TEST_F(RecoveryJournalTest, RefusesAnythingButAWholeJournal) {
    const std::vector<std::uint8_t> bytes = EncodeJournal(Sample("/site/P4.pt"));
    // Runs from no bytes at all to one byte short of the whole; the full length is left out
    // because it must decode.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        const auto cut = DecodeJournal(std::span(bytes).first(size));
        ASSERT_FALSE(cut) << size;
        EXPECT_EQ(cut.error().code, data::ErrorCode::BadFormat);
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::vector<std::uint8_t> changed = bytes;
        // The XOR flips one bit, so the byte differs whatever it held. A flipped bit in a number
        // still leaves a possible number, so refusing it at every index takes a check of the
        // content, not only of the layout.
        changed[i] ^= 0x10;
        EXPECT_FALSE(DecodeJournal(changed)) << i;
    }
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(DecodeJournal(longer));
}

// Offered only while the file holds the recording the analysis was made on: a save of the
// analysis or the metadata meanwhile does not change that, another test copied under the name
// does.
TEST_F(RecoveryJournalTest, IsOfferedOnlyForTheSameRecording) {
    PtBuilder original;
    original.fileText = "P4";
    const std::vector<std::uint8_t> image = original.Build();
    const std::string file = File("P4.pt");
    const std::string path = File("unsaved-analysis");

    struct Case {
        const char* what;
        std::function<void()> change;
        bool offered;
    };
    const Case cases[] = {
        {"the file as it was", [] {}, true},
        {"analysis and metadata saved meanwhile",
         [&] {
             PtBuilder saved = original;
             saved.analysedFlag = 1;
             saved.topIndex = {40, 0, 0};
             saved.hasReportInfo = 1;
             saved.reportStrings[0] = "title";
             saved.WriteTo(file);
         },
         true},
        {"another test copied over it",
         [&] {
             PtBuilder other = original;
             other.samples[0].assign(301, 0);
             other.samples[0][300] = 1;
             other.WriteTo(file);
         },
         false},
        {"another instrument header",
         [&] {
             PtBuilder other = original;
             other.sampleInterval = 10;
             other.WriteTo(file);
         },
         false},
        {"the file removed", [&] { std::remove(file.c_str()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        original.WriteTo(file);
        // The identity comes from the image in memory, the same bytes just written to the file.
        // File and journal are both renewed each round because the previous change altered or
        // removed the file.
        ASSERT_TRUE(WriteJournal(path, RecoveryJournal{file, RecordingIdentity(image), {}}));
        c.change();
        const auto offered = RecoverableJournal(path);
        EXPECT_EQ(offered.has_value(), c.offered);
        // The path matters only when there is an offer; without one, file is compared with itself
        // and the check passes.
        EXPECT_EQ(offered ? offered->path : file, file);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "garbled";
    // The recording is put back first, so the garbled journal is the only reason left for offering
    // nothing.
    original.WriteTo(file);
    EXPECT_FALSE(RecoverableJournal(path));
}

TEST(JournalPath, FollowsTheStateFolderRules) {
    struct Case {
        const char* stateHome;
        const char* home;
        std::string expected;
    };
    // An absolute state folder wins. A relative, empty or null one falls back to .local/state
    // under home, and with neither usable the path is empty.
    const Case cases[] = {
        {"/xdg/state", "/home/u", "/xdg/state/tarvell/unsaved-analysis"},
        {"relative/state", "/home/u", "/home/u/.local/state/tarvell/unsaved-analysis"},
        {"", "/home/u", "/home/u/.local/state/tarvell/unsaved-analysis"},
        {nullptr, "/home/u", "/home/u/.local/state/tarvell/unsaved-analysis"},
        {nullptr, nullptr, ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // The message tests for null first because streaming a null char pointer is undefined.
        EXPECT_EQ(JournalPath(c.stateHome, c.home), c.expected)
            << (c.stateHome ? c.stateHome : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

} // namespace
} // namespace tarvell::app

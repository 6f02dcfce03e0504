/*
 * Checks the measurement file's byte layout from both directions, using offsets written as plain
 * numbers. LayoutImage builds one 7168-byte image that every test here starts from. The reader
 * test loads it through FileData::LoadFromFile and compares the fields one by one. The two save
 * tests run the writers over the same image and compare the result with a copy patched by hand, so
 * a value that is misplaced or a neighbour that is overwritten shows up as a numbered byte.
 */
#include "data/FileData.h"
#include "data/PtWriters.h"

#include "Printers.h"
#include "support/PtBuilder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

// The file layout written out with its byte offsets as numbers, independent of data/PtLayout.h,
// so that a misplaced constant there cannot go unnoticed by being used on both sides.
namespace tarvell::data {
namespace {

using test::PtBuilder;
using test::ReadBytes;

// Copies with memcpy because an offset in the file need not be aligned for T. There is no bounds
// check: offset + sizeof(T) must lie within b.
template <class T> T Get(const std::vector<std::uint8_t>& b, std::size_t offset) {
    T value{};
    std::memcpy(&value, b.data() + offset, sizeof(T));
    return value;
}

// Copies exactly text.size() bytes, so zero bytes inside the text are carried over. The target
// must be zero after the text and must have room for it, as neither is checked here.
void PutText(std::vector<std::uint8_t>& b, std::size_t offset, std::string_view text) {
    std::memcpy(b.data() + offset, text.data(), text.size()); // the zero byte is already there
}

// Channels start at 1000, 2000 and 3000 and fall by 3 per sample, so channel 0 runs from 1000 down
// to 1000 - 3 * 1023 = -2069, within 16 bits. Neither 1000 nor 2000 is a multiple of 3, so no
// value occurs in two channels and a swapped or shifted channel cannot match by chance.
std::int16_t SampleValue(int channel, int k) {
    return static_cast<std::int16_t>((channel + 1) * 1000 - k * 3);
}

// Every field with a value of its own, so that reading one field from another's place shows.
std::vector<std::uint8_t> LayoutImage() {
    // The size is the 1024 bytes before the samples plus three channels of 1024 two-byte samples:
    // 1024 + 3 * 2048 = 7168.
    std::vector<std::uint8_t> b(7168, 0);
    // The filler is not zero, so the save tests notice when a writer clears or moves these gaps.
    for (std::size_t i = 0; i < 4; ++i)
        b[i] = 0xA5; // bytes 0..3 and 136..199 belong to no field
    for (std::size_t i = 136; i < 200; ++i)
        b[i] = 0x5A;
    // Three groups repeat per channel. Markers take 12 bytes each from 4 to 39, lengths 12 bytes
    // each from 40 to 75, and times with display settings 16 bytes each from 80 to 127. The single
    // word at 76 sits between the second and the third group.
    for (std::size_t c = 0; c < 3; ++c) {
        const auto k = static_cast<std::int32_t>(c);
        PtBuilder::Put(b, 4 + 12 * c, 101 + k);                               // top marker
        PtBuilder::Put(b, 8 + 12 * c, 111 + k);                               // exposed marker
        PtBuilder::Put(b, 12 + 12 * c, 121 + k);                              // bottom marker
        PtBuilder::Put(b, 40 + 12 * c, 1.25f + static_cast<float>(c));        // total length
        PtBuilder::Put(b, 44 + 12 * c, 0.5f + 0.25f * static_cast<float>(c)); // exposed length
        PtBuilder::Put(b, 48 + 12 * c, 0.75f + static_cast<float>(c));        // embedded depth
        PtBuilder::Put(b, 80 + 16 * c, 201 + k);                              // TO
        PtBuilder::Put(b, 84 + 16 * c, 211 + k);                              // Tb
        PtBuilder::Put(b, 88 + 16 * c, 3001 + k);                             // filter cut-off
        PtBuilder::Put(b, 92 + 16 * c, 1501 + k); // amplitude full scale
    }
    PtBuilder::Put(b, 76, std::int32_t{1}); // analysed
    // The selected channel, followed at 132 by the analysis's own wave speed, which ends the
    // analysis block at byte 135.
    PtBuilder::Put(b, 128, std::int32_t{2});
    PtBuilder::Put(b, 132, std::int32_t{4321});
    // Flag saying that the six metadata strings from 204 on are present.
    PtBuilder::Put(b, 200, std::int32_t{1});
    // The length 17 has to be given, because a string_view made from the bare literal would end at
    // the first zero. Six two-letter strings and five separators fill 204..220, and the zero
    // already at 221 ends the last one.
    PutText(b, 204, std::string_view("Ti\0Pr\0N7\0Tt\0Un\0In", 17));
    // This word takes 490..493 and is not aligned to four bytes; the instrument's post number
    // follows directly at 494.
    PtBuilder::Put(b, 490, std::int32_t{0});
    PutText(b, 494, "K9"); // ignored while the word at 490 is 0
    // Eleven consecutive words. The fourth, at 512 + 4 * 3 = 524, is the sample count and has to
    // agree with the samples written below. The ninth, at 544, is the instrument's wave speed,
    // kept different from the 4321 at 132 so that the two cannot be confused.
    const std::int32_t header[] = {11, 5001, 7, 1024, 31, 32, 33, 34, 5099, 35, 36};
    for (std::size_t i = 0; i < std::size(header); ++i)
        PtBuilder::Put(b, 512 + 4 * i, header[i]); // 512 .. 552
    PtBuilder::Put(b, 556, 0.875f);
    PtBuilder::Put(b, 560, std::int32_t{37});
    PutText(b, 564, "PRJ"); // 564..567, then the file name at 568
    PutText(b, 568, "F12"); // 568..571, then the date at 572
    PtBuilder::Put(b, 572, std::int32_t{2023});
    PtBuilder::Put(b, 576, std::int32_t{11});
    PtBuilder::Put(b, 580, std::int32_t{29});
    // The channels lie one after another, starting at 1024, 3072 and 5120; the last sample of
    // channel 2 ends at byte 7167.
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 1024; ++k)
            PtBuilder::Put(b, static_cast<std::size_t>(1024 + 2048 * c + 2 * k), SampleValue(c, k));
    return b;
}

// Loads the image twice with different flags, as two flags decide which of two stored values the
// reader hands out.
TEST(PtLayout, ReaderTakesEveryFieldFromItsByteOffset) {
    test::TempFolder folder;
    PtBuilder::WriteBytes(folder / "layout.pt", LayoutImage());
    auto r = std::make_unique<FileData>();
    ASSERT_TRUE(r->LoadFromFile(folder / "layout.pt").ok());

    EXPECT_EQ(r->topIndex, (std::array<std::int32_t, 3>{101, 102, 103}));
    EXPECT_EQ(r->exposedIndex, (std::array<std::int32_t, 3>{111, 112, 113}));
    EXPECT_EQ(r->bottomIndex, (std::array<std::int32_t, 3>{121, 122, 123}));
    EXPECT_EQ(r->totalLength, (std::array<float, 3>{1.25f, 2.25f, 3.25f}));
    EXPECT_EQ(r->exposedLength, (std::array<float, 3>{0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(r->embeddedDepth, (std::array<float, 3>{0.75f, 1.75f, 2.75f}));
    EXPECT_EQ(r->analysedFlag, 1);
    EXPECT_EQ(r->topTime, (std::array<std::int32_t, 3>{201, 202, 203}));
    EXPECT_EQ(r->bottomTime, (std::array<std::int32_t, 3>{211, 212, 213}));
    EXPECT_EQ(r->channelFilter, (std::array<std::int32_t, 3>{3001, 3002, 3003}));
    EXPECT_EQ(r->channelAmplitude, (std::array<std::int32_t, 3>{1501, 1502, 1503}));
    EXPECT_EQ(r->selectedChannel, 2);
    EXPECT_EQ(r->waveSpeed, 4321);
    EXPECT_EQ(r->hasReportInfo, 1);
    EXPECT_EQ(r->reportInfo, (ReportInfo{"Ti", "Pr", "N7", "Tt", "Un", "In"}));
    EXPECT_EQ(r->postNoOverride, 0);
    EXPECT_EQ(r->highPass, 11);
    EXPECT_EQ(r->lowPass, 5001);
    EXPECT_EQ(r->sampleInterval, 7);
    EXPECT_EQ(r->sampleCount, 1024);
    EXPECT_EQ(r->deviceParam1, 31);
    EXPECT_EQ(r->deviceParam2, 32);
    EXPECT_EQ(r->deviceParam3, 33);
    EXPECT_EQ(r->deviceParam4, 34);
    EXPECT_EQ(r->deviceWaveSpeed, 5099); // the analysed file's speed is the one at 132
    EXPECT_EQ(r->deviceParam5, 35);
    EXPECT_EQ(r->deviceParam6, 36);
    EXPECT_EQ(r->exposedLengthHint, 0.875f);
    EXPECT_EQ(r->deviceParam7, 37);
    EXPECT_EQ(r->projectText, "PRJ");
    EXPECT_EQ(r->fileText, "F12");
    EXPECT_EQ(r->testDate, (Date{2023, 11, 29}));
    // ASSERT ends the test at the first wrong sample, where EXPECT could print up to 3072 messages
    // for one shifted offset.
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 1024; ++k)
            ASSERT_EQ(r->rawSamples[c][k], SampleValue(c, k)) << "channel " << c << " sample " << k;

    // The instrument's post number at 494 replaces the metadata's when the word at 490 is set;
    // a file without an analysis takes its wave speed from 544.
    auto image = LayoutImage();
    // Only the two flags change. The analysis values stay in the file, so the reader has to ignore
    // them and not merely find them missing.
    PtBuilder::Put(image, 490, std::int32_t{1});
    PtBuilder::Put(image, 76, std::int32_t{0});
    PtBuilder::WriteBytes(folder / "instrument.pt", image);
    // The same record is loaded again, so this also shows that nothing from the first file is left
    // in it.
    ASSERT_TRUE(r->LoadFromFile(folder / "instrument.pt").ok());
    EXPECT_EQ(r->postNoOverride, 1);
    EXPECT_EQ(r->reportInfo.postNo, "K9");
    EXPECT_EQ(r->waveSpeed, 5099);
    // With the analysed flag at 0 the reader supplies 10000 and 1700 for each channel, although
    // 3001.. and 1501.. are still stored at 88 and 92.
    EXPECT_EQ(r->channelFilter, (std::array<std::int32_t, 3>{10000, 10000, 10000}));
    EXPECT_EQ(r->channelAmplitude, (std::array<std::int32_t, 3>{1700, 1700, 1700}));
}

TEST(PtLayout, AnalysisSaveWritesEachValueAtItsByteOffset) {
    test::TempFolder folder;
    const auto original = LayoutImage();
    PtBuilder::WriteBytes(folder / "in.pt", original);
    AnalysisBlock block;
    for (std::size_t c = 0; c < 3; ++c) {
        const auto k = static_cast<std::int32_t>(c);
        // The three set flags are 1 so that the indices are stored as given; an index whose flag
        // is 0 would be saved as 0.
        block.channels[c] = {.topIndex = 401 + k,
                             .exposedIndex = 411 + k,
                             .bottomIndex = 421 + k,
                             .topSet = 1,
                             .exposedSet = 1,
                             .bottomSet = 1,
                             .filterHz = 701 + k,
                             .amplitudeFullScale = 801 + k,
                             .totalLength = 4.5f + static_cast<float>(c),
                             .exposedLength = 0.125f,
                             .embeddedDepth = 0.375f,
                             .topTime = 601 + k,
                             .bottomTime = 611 + k};
    }
    // Both differ from the 2 and 4321 in the image, so a write that is left out shows.
    block.selectedChannel = 0;
    block.waveSpeed = 3456;
    ASSERT_TRUE(SaveAnalysisAs(folder / "in.pt", folder / "out.pt", block).ok());

    // Starting from the source image makes the comparison cover two things at once: the new values
    // are in their places, and the bytes outside them are unchanged.
    auto expected = original;
    for (std::size_t c = 0; c < 3; ++c) {
        const auto k = static_cast<std::int32_t>(c);
        PtBuilder::Put(expected, 4 + 12 * c, 401 + k);
        PtBuilder::Put(expected, 8 + 12 * c, 411 + k);
        PtBuilder::Put(expected, 12 + 12 * c, 421 + k);
        PtBuilder::Put(expected, 40 + 12 * c, 4.5f + static_cast<float>(c));
        PtBuilder::Put(expected, 44 + 12 * c, 0.125f);
        PtBuilder::Put(expected, 48 + 12 * c, 0.375f);
        PtBuilder::Put(expected, 80 + 16 * c, 601 + k);
        PtBuilder::Put(expected, 84 + 16 * c, 611 + k);
        PtBuilder::Put(expected, 88 + 16 * c, 701 + k);
        PtBuilder::Put(expected, 92 + 16 * c, 801 + k);
    }
    PtBuilder::Put(expected, 76, std::int32_t{1});
    PtBuilder::Put(expected, 128, std::int32_t{0});
    PtBuilder::Put(expected, 132, std::int32_t{3456});
    const auto saved = ReadBytes(folder / "out.pt");
    // Sizes are compared first because the loop indexes expected by the size of saved.
    ASSERT_EQ(saved.size(), expected.size());
    for (std::size_t i = 0; i < saved.size(); ++i)
        ASSERT_EQ(saved[i], expected[i]) << "byte " << i;
    EXPECT_EQ(Get<std::int32_t>(saved, 132), 3456);
}

// Saves the same metadata through the single and the batch call and expects the same bytes from
// both.
TEST(PtLayout, MetadataSavesWriteTheFlagAndSixStringsFrom204) {
    test::TempFolder folder;
    const auto original = LayoutImage();
    auto expected = original;
    PtBuilder::Put(expected, 200, std::int32_t{1});
    std::fill(expected.begin() + 204, expected.begin() + 490, 0);
    // Here 15 counts the literal's own closing zero, so the block takes 204..218 including the end
    // of the last string. This is where the 219 in the comparison below comes from.
    PutText(expected, 204, std::string_view("A\0BB\0F12\0D\0E\0G", 15));

    // The batch writes each file's own name (F12 at 568) as its post number.
    const ReportInfo info{"A", "BB", "C", "D", "E", "G"};
    // The single save is given F12 directly, while the batch gets "C" in info and has to replace
    // it with the file's own name. One expected image therefore serves for both.
    PtBuilder::WriteBytes(folder / "one.pt", original);
    ASSERT_TRUE(SaveReportInfo(folder / "one.pt", {"A", "BB", "F12", "D", "E", "G"}).ok());
    PtBuilder::WriteBytes(folder / "batch.pt", original);
    const std::string batch[] = {folder / "batch.pt"};
    ASSERT_FALSE(SaveReportInfoBatch(batch, info).failure);

    for (const char* name : {"one.pt", "batch.pt"}) {
        SCOPED_TRACE(name);
        const auto saved = ReadBytes(folder / name);
        ASSERT_EQ(saved.size(), expected.size());
        // The old strings were longer: what lies past the new ones is not read either way.
        for (std::size_t i = 0; i < saved.size(); ++i)
            if (i < 219 || i >= 490) {
                ASSERT_EQ(saved[i], expected[i]) << "byte " << i;
            }
        EXPECT_EQ(Get<std::int32_t>(saved, 200), 1);
    }
}

} // namespace
} // namespace tarvell::data

/*
 * Runs the command-line tool through RunTool and checks its exit code, standard output and error
 * text. A test writes measurement files with PtBuilder into a scratch folder, runs a command on
 * them and reads the result back. Expected values come from the builder's fields, from calling the
 * filter, spectrum and suggestion code directly, or from independent readers such as Python,
 * openpyxl and LibreOffice. Small helpers cut arrays and columns out of the written text where a
 * JSON reader would lose detail, and the meta tests load or read the files again to see what was
 * stored.
 */
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "data/FileData.h"
#include "data/TextCodec.h"
#include "dsp/Filter.h"
#include "dsp/Spectrum.h"

#include "CliJson.h"
#include "CliTestSupport.h"
#include "plot/SuggestBottom.h"
#include "support/Encoded.h"
#include "support/OddLengths.h"
#include "support/OfficeReaders.h"
#include "support/PtBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>
#include <sstream>

namespace tarvell::cli {
namespace {

using test::CliRun;
using test::Gb;
using test::Json;
using test::ParseJson;
using test::PtBuilder;
using test::RunTool;
using test::ScratchFolder;
using test::Spelled;
using test::Text;

// A file that exercises every field: awkward floats, text that needs escaping, Chinese metadata.
PtBuilder RichFile() {
    PtBuilder b;
    b.topIndex = {41, 42, 40};
    b.exposedIndex = {72, 73, 71};
    b.bottomIndex = {127, 128, 126};
    // 0.1 has no exact binary form, and the last value is the largest finite float.
    b.totalLength = {2.193f, 0.1f, std::numeric_limits<float>::max()};
    // 1e-45f reads as the smallest positive subnormal float, and -0.0f differs from zero only in
    // its sign bit.
    b.exposedLength = {0.79f, 1e-45f, -0.0f};
    // A float has 24 significant bits, so 16777217 is stored as 16777216; the expected value is
    // rounded in the same way.
    b.embeddedDepth = {1.403f, 16777217.0f, 3.4e-38f};
    b.analysedFlag = 1;
    b.topTime = {410, 420, 400};
    b.bottomTime = {1270, 1280, 1260};
    b.channelFilter = {8000, 0, -5};
    b.channelAmplitude = {1500, 1700, 200};
    b.selectedChannel = 2;
    b.waveSpeed = 4870;
    b.hasReportInfo = 1;
    // In order: title, project, post number, test time, unit and inspector. The title's quotes,
    // backslash and tab all need escaping in JSON.
    b.reportStrings = {Gb("护栏 \"A\\B\"\t检测"),
                       Gb("G15沈海高速"),
                       Gb("左幅-17"),
                       Gb("2024年5月12日"),
                       "",
                       Gb("王建国")};
    b.highPass = 12;
    b.lowPass = 9000;
    b.sampleInterval = 8;
    b.sampleCount = 1024;
    b.deviceParam1to4 = {101, -202, 303, 400000};
    b.deviceWaveSpeed = 5100;
    b.deviceParam5 = 505;
    b.deviceParam6 = 606;
    b.exposedLengthHint = 0.8f;
    b.deviceParam7 = -707;
    b.projectText = "G15 \"north\"";
    b.fileText = "P\\7";
    b.year = 2023;
    b.month = 11;
    b.day = 3;
    return b;
}

// Falls back to 0 after recording the failure, because get<float>() throws on a value that is not
// a number and would end the test there.
float ReadFloat(const Json& value) {
    EXPECT_TRUE(value.is_number()) << value.dump();
    return value.is_number() ? value.get<float>() : 0.0f;
}

// The elements of one array member as the command wrote them: what a JSON reader does not keep,
// the sign of a zero ("-0" reads as the integer 0), is read from the text.
std::vector<std::string> WrittenArray(const std::string& out, const std::string& name) {
    // Searches for the exact opening that the command writes, with one space after the colon. For
    // "a": [1, -0, 3] the result is "1", "-0" and "3".
    const std::string open = "\"" + name + "\": [";
    const std::size_t start = out.find(open);
    if (start == std::string::npos) {
        // A member that is not found gives an empty list, which callers catch by its size or
        // through at().
        return {};
    }
    // Cuts at the first closing bracket, so this suits flat arrays of numbers, not nested arrays
    // or strings holding a bracket.
    const std::size_t first = start + open.size();
    std::istringstream in(out.substr(first, out.find(']', first) - first));
    std::vector<std::string> items;
    for (std::string item; std::getline(in, item, ',');) {
        // Drops the space after the comma. An item needs at least one other character, since
        // substr throws when none is found.
        items.push_back(item.substr(item.find_first_not_of(' ')));
    }
    return items;
}

// Bit for bit: the number must read back to the very same float, a zero with its written sign.
void ExpectSameFloat(const Json& value, const std::string& written, float expected) {
    const float read = ReadFloat(value);
    // Bits are compared because 0.0f == -0.0f holds for values. A "-0" that was read as integer 0
    // gets its sign back from the written text, so it matches 0x80000000 and not 0.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(read == 0.0f && written.starts_with('-') ? -0.0f : read),
              std::bit_cast<std::uint32_t>(expected))
        << "printed as " << written;
}

// Checks one three-channel member both as parsed values and as written text. A failed ASSERT
// returns from this function only, so the calling test goes on to its next member.
template <class T>
void ExpectArray(const Json& j, const std::string& out, const std::string& name,
                 const std::array<T, 3>& expected) {
    SCOPED_TRACE(name);
    const Json& value = j.at(name);
    ASSERT_TRUE(value.is_array()) << value.dump();
    ASSERT_EQ(value.size(), 3u);
    const std::vector<std::string> written = WrittenArray(out, name);
    ASSERT_EQ(written.size(), 3u) << out;
    for (std::size_t c = 0; c < 3; ++c) {
        // Floats are compared by their bits; integers are compared by their decimal spelling,
        // which also fails if the command wrote them with a fraction.
        if constexpr (std::is_same_v<T, float>) {
            ExpectSameFloat(value[c], written[c], expected[c]);
        } else {
            EXPECT_EQ(Spelled(value[c]), std::to_string(expected[c])) << "element " << c;
        }
    }
}

TEST(Info, JsonHoldsEveryFieldUnderItsNameAndReadsBack) {
    ScratchFolder folder;
    const std::string path = folder / "rich.pt";
    const PtBuilder b = RichFile();
    b.WriteTo(path);

    const CliRun run = RunTool({"info", "--json", path});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.err, "");
    const auto parsed = ParseJson(run.out);
    ASSERT_TRUE(parsed) << run.out;
    const Json& j = *parsed;
    ASSERT_TRUE(j.is_object());

    // The JSON type keeps members in document order, so this comparison checks the order as well
    // as the names.
    std::vector<std::string> names;
    for (const auto& member : j.items()) {
        names.push_back(member.key());
    }
    std::vector<std::string> expectedNames{
        "path",           "pathHex",           "highPass",        "lowPass",
        "sampleInterval", "sampleCount",       "deviceParam1",    "deviceParam2",
        "deviceParam3",   "deviceParam4",      "deviceParam5",    "deviceParam6",
        "deviceParam7",   "waveSpeed",         "deviceWaveSpeed", "projectText",
        "fileText",       "exposedLengthHint", "testDate",        "channelAmplitude",
        "channelFilter",  "topIndex",          "exposedIndex",    "bottomIndex",
        "topTime",        "bottomTime",        "totalLength",     "exposedLength",
        "embeddedDepth",  "postNoOverride",    "selectedChannel", "analysedFlag",
        "hasReportInfo",  "reportInfo"};
    // The suggested bottom follows the record's fields.
    for (const char* name : {"suggestionTopIndex", "suggestedBottomIndex", "suggestedTotalLength",
                             "suggestionConfidence", "suggestionCandidates"}) {
        // Appended in the order the command writes them.
        expectedNames.push_back(name);
    }
    EXPECT_EQ(names, expectedNames);

    EXPECT_EQ(Text(j.at("path")), path);
    EXPECT_EQ(Spelled(j.at("highPass")), "12");
    EXPECT_EQ(Spelled(j.at("lowPass")), "9000");
    EXPECT_EQ(Spelled(j.at("sampleInterval")), "8");
    EXPECT_EQ(Spelled(j.at("sampleCount")), "1024");
    // Every word of its own value, so that printing one in another's place shows.
    EXPECT_EQ(Spelled(j.at("deviceParam1")), "101");
    EXPECT_EQ(Spelled(j.at("deviceParam2")), "-202");
    EXPECT_EQ(Spelled(j.at("deviceParam3")), "303");
    EXPECT_EQ(Spelled(j.at("deviceParam4")), "400000");
    EXPECT_EQ(Spelled(j.at("deviceParam5")), "505");
    EXPECT_EQ(Spelled(j.at("deviceParam6")), "606");
    EXPECT_EQ(Spelled(j.at("deviceParam7")), "-707");
    EXPECT_EQ(Spelled(j.at("waveSpeed")), "4870");
    EXPECT_EQ(Spelled(j.at("deviceWaveSpeed")), "5100");
    EXPECT_EQ(Text(j.at("projectText")), "G15 \"north\"");
    EXPECT_EQ(Text(j.at("fileText")), "P\\7");
    EXPECT_EQ(ReadFloat(j.at("exposedLengthHint")), 0.8f);
    // Put together from the year, month and day fields, with the day 3 padded to two digits.
    EXPECT_EQ(Text(j.at("testDate")), "2023-11-03");
    ExpectArray(j, run.out, "channelAmplitude", b.channelAmplitude);
    ExpectArray(j, run.out, "channelFilter", b.channelFilter);
    ExpectArray(j, run.out, "topIndex", b.topIndex);
    ExpectArray(j, run.out, "exposedIndex", b.exposedIndex);
    ExpectArray(j, run.out, "bottomIndex", b.bottomIndex);
    ExpectArray(j, run.out, "topTime", b.topTime);
    ExpectArray(j, run.out, "bottomTime", b.bottomTime);
    // These go through the bitwise comparison, so the subnormal and the negative zero from
    // RichFile must come through unchanged.
    ExpectArray(j, run.out, "totalLength", b.totalLength);
    ExpectArray(j, run.out, "exposedLength", b.exposedLength);
    ExpectArray(j, run.out, "embeddedDepth", b.embeddedDepth);
    EXPECT_EQ(Spelled(j.at("postNoOverride")), "0");
    EXPECT_EQ(Spelled(j.at("selectedChannel")), "2");
    EXPECT_EQ(Spelled(j.at("analysedFlag")), "1");
    EXPECT_EQ(Spelled(j.at("hasReportInfo")), "1");
    const Json& info = j.at("reportInfo");
    // The parser has undone the escapes, so the quotes, the backslash and the tab are compared as
    // they were stored.
    EXPECT_EQ(Text(info.at("title")), "护栏 \"A\\B\"\t检测");
    EXPECT_EQ(Text(info.at("project")), "G15沈海高速");
    EXPECT_EQ(Text(info.at("postNo")), "左幅-17");
    EXPECT_EQ(Text(info.at("testTime")), "2024年5月12日");
    EXPECT_EQ(Text(info.at("unit")), "");
    EXPECT_EQ(Text(info.at("inspector")), "王建国");
    // A silent record has no echo to suggest a bottom on: none of the three, top markers or not.
    for (const char* name : {"suggestionTopIndex", "suggestedBottomIndex", "suggestedTotalLength",
                             "suggestionConfidence"}) {
        // Each member keeps three places even when nothing is suggested, so a position in the
        // array is still the channel number.
        ASSERT_EQ(j.at(name).size(), 3u) << name;
        for (const Json& item : j.at(name)) {
            EXPECT_TRUE(item.is_null()) << name;
        }
    }
}

// Two readable files stand around a missing one and one cut to 100 bytes, so the test sees both
// that work goes on after a failure and that the last file is reached.
TEST(Info, SeveralFilesGiveAnArrayAndABadFileDoesNotStopTheOthers) {
    ScratchFolder folder;
    PtBuilder first;
    first.fileText = "P1";
    first.WriteTo(folder / "a.pt");
    PtBuilder shortFile;
    shortFile.size = 100;
    shortFile.WriteTo(folder / "short.pt");
    PtBuilder second;
    second.fileText = "P2";
    second.postNoOverride = 1;
    second.postNo = "K45-R09";
    second.WriteTo(folder / "b.pt");

    const CliRun run = RunTool({"info", "--json", folder / "a.pt", folder / "missing.pt",
                                folder / "short.pt", folder / "b.pt"});
    // One failed file is enough for the failure code, even though the other results are printed.
    EXPECT_EQ(run.code, kExitFailed);
    const auto parsed = ParseJson(run.out);
    ASSERT_TRUE(parsed) << run.out;
    ASSERT_TRUE(parsed->is_array());
    // Failed files leave no placeholder: four arguments give two elements, in the order of the
    // arguments.
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_EQ(Text(parsed->at(0).at("fileText")), "P1");
    EXPECT_TRUE(parsed->at(0).at("suggestionTopIndex").at(0).is_null()) << "no marker, no blow";
    EXPECT_EQ(Text(parsed->at(1).at("path")), folder / "b.pt");
    // The flag and the post number set on this file come out as the report's post number.
    EXPECT_EQ(Text(parsed->at(1).at("reportInfo").at("postNo")), "K45-R09");

    // One line per failure, naming the file, the program's text and a reason.
    for (const std::string name : {"missing.pt", "short.pt"}) {
        // The reason after the prefix is left open, as it depends on what went wrong.
        const std::string prefix = "tarvell-cli: " + (folder / name) + ": 无法读取文件: ";
        EXPECT_NE(run.err.find(prefix), std::string::npos) << run.err;
    }
    // Exactly one line break per failure, so neither an extra summary nor a message over several
    // lines gets through.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
}

TEST(Info, TextListingShowsTheFieldsAligned) {
    ScratchFolder folder;
    const std::string path = folder / "rich.pt";
    RichFile().WriteTo(path);

    const CliRun run = RunTool({"info", path});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    // rfind with position 0 can match only at the start, so this tests that the listing begins
    // with the path.
    EXPECT_EQ(run.out.rfind(path + "\n", 0), 0u);
    // Values are right-aligned in 11 places after a space. The largest float needs 13 characters,
    // so it runs past its column but still stands apart from its neighbour.
    for (const std::string line : {
             "  Test date             2023-11-03\n",
             "  Selected channel      2\n",
             "  Channel                          0           1           2\n",
             "  Filter (Hz)                   8000           0          -5\n",
             "  Total length (m)             2.193         0.1 3.4028235e+38\n",
             "  Suggestion from top              -           -           -\n",
             "  Suggested bottom                 -           -           -\n",
             "    Inspector           王建国\n",
         }) {
        EXPECT_NE(run.out.find(line), std::string::npos) << "missing: " << line << run.out;
    }
}

// The last `count` words of the line of `out` that starts with `label`.
std::vector<std::string> LastWords(const std::string& out, const std::string& label,
                                   std::size_t count) {
    // The label must start a line after the first, be indented by two spaces and be followed by a
    // space, so a longer word beginning with the label does not match.
    const std::size_t at = out.find("\n  " + label + " ");
    if (at == std::string::npos)
        return {};
    // Takes the text from after the line break up to the next one; without a next one, substr
    // stops at the end of the output.
    std::istringstream line(out.substr(at + 1, out.find('\n', at + 1) - at - 1));
    std::vector<std::string> words{std::istream_iterator<std::string>(line), {}};
    // min keeps the range inside the line when it has fewer words than asked for. The label's own
    // words count too, so they would slip in if values were missing.
    return {words.end() - static_cast<std::ptrdiff_t>(std::min(count, words.size())), words.end()};
}

// The suggestion's top, bottom and length are given together or not at all: also for an impact
// peak on the first sample (top index 0) and for a top marker with no echo after it.
TEST(Info, SuggestionIsWhollyGivenOrWhollyNull) {
    ScratchFolder folder;
    PtBuilder b;
    // No filter, so that the blows placed below are not smeared before they are searched for.
    b.channelFilter = {0, 0, 0}; // shown as recorded
    // A blow, and its echo 200 samples on (2.55 m at 5 us and 5100 m/s).
    const auto blowAt = [](std::vector<std::int16_t>& s, std::size_t at, int height) {
        // Writes three falling samples, each half the one before: a height of 2000 gives 2000,
        // 1000 and 500.
        for (const int k : {0, 1, 2}) {
            s[at + static_cast<std::size_t>(k)] = static_cast<std::int16_t>(height >> k);
        }
    };
    for (auto& s : b.samples) {
        s.assign(1024, 0);
    }
    // Channel 0 has no top marker set here, so the top has to come from the peak. Its index 0 is a
    // real position and must not be taken for "none".
    blowAt(b.samples[0], 0, 2000); // the impact peak on sample 0
    // 200 samples of 5 us make 1 ms; at 5100 m/s the wave covers 5.1 m down and back, which gives
    // the 2.55 m.
    blowAt(b.samples[0], 200, 1000);
    b.topIndex[1] = 41; // a top marker on a silent trace
    // The same blow and the same spacing as on channel 0, but starting at sample 10.
    blowAt(b.samples[2], 10, 2000);
    blowAt(b.samples[2], 210, 1000);
    const std::string path = folder / "blow.pt";
    b.WriteTo(path);
    data::FileData record;
    // Loaded directly as well, so that the expected values come from the suggestion code itself
    // and not from numbers copied into the test.
    ASSERT_TRUE(record.LoadFromFile(path).ok());

    const CliRun json = RunTool({"info", "--json", path});
    ASSERT_EQ(json.code, kExitOk) << json.err;
    const auto parsed = ParseJson(json.out);
    ASSERT_TRUE(parsed) << json.out;
    const CliRun text = RunTool({"info", path});
    ASSERT_EQ(text.code, kExitOk) << text.err;
    // The last three words of each row are the three channels, whatever number of words the label
    // has.
    const std::array<std::vector<std::string>, 4> rows{
        LastWords(text.out, "Suggestion from top", 3), LastWords(text.out, "Suggested bottom", 3),
        LastWords(text.out, "Suggested length (m)", 3),
        LastWords(text.out, "Suggestion confidence", 3)};
    const std::array<const char*, 4> names{"suggestionTopIndex", "suggestedBottomIndex",
                                           "suggestedTotalLength", "suggestionConfidence"};
    for (std::int32_t c = 0; c < data::kChannels; ++c) {
        SCOPED_TRACE(::testing::Message() << "channel " << c);
        const auto s = plot::SuggestForChannel(record, c);
        if (c == 0) {
            EXPECT_EQ(s.topIndex, 0) << "measured from the impact peak";
        } else if (c == 1) {
            // The marker is reported as the top even though no bottom follows; the commands still
            // have to print nothing for this channel.
            EXPECT_EQ(s.topIndex, 41) << "measured from the top marker";
            EXPECT_FALSE(s.bottom) << "a silent trace has no echo";
        }
        // All four start as null and are replaced together only when there is a bottom, which is
        // the rule under test.
        std::array<std::string, 4> expected{"null", "null", "null", "null"};
        if (s.bottom) {
            // The second argument asks for the JSON spelling, so these strings can be compared
            // with the JSON text as they are.
            expected = {std::to_string(s.topIndex), std::to_string(s.bottom->bottomIndex),
                        FormatFloat(s.bottom->totalLength, true),
                        FormatFloat(s.bottom->confidence, true)};
        }
        for (std::size_t f = 0; f < names.size(); ++f) {
            const Json& item = parsed->at(names[f]).at(static_cast<std::size_t>(c));
            EXPECT_EQ(Spelled(item), expected[f]) << names[f];
            ASSERT_EQ(rows[f].size(), 3u) << text.out;
            // The same expectation serves the listing, which writes "-" where JSON has null.
            EXPECT_EQ(rows[f][static_cast<std::size_t>(c)],
                      expected[f] == "null" ? "-" : expected[f])
                << names[f];
        }
    }
}

// Stored lengths that were not measured are "—" in the listing and null in JSON; a zero is
// listed without its sign, and JSON keeps every other float exactly.
TEST(Info, LengthsNotMeasuredAreADashInTheListingAndNullInJson) {
    const std::vector<test::OddLength> cases = test::OddLengths();
    PtBuilder b;
    // Pointers to the builder's own arrays, so the loop below fills the record that is then
    // written.
    std::array<std::array<float, 3>*, 3> rows{&b.totalLength, &b.exposedLength, &b.embeddedDepth};
    // Spreads the cases over three rows of three channels: case 5 goes to row 1, channel 2, the
    // exposed length of the last channel. Places left over hold 2.5, and there is room for nine
    // cases at most.
    for (std::size_t i = 0; i < 9; ++i)
        (*rows[i / 3])[i % 3] = i < cases.size() ? cases[i].stored : 2.5f;
    b.exposedLengthHint = std::numeric_limits<float>::quiet_NaN();
    ScratchFolder folder;
    const std::string path = folder / "odd.pt";
    b.WriteTo(path);

    const CliRun text = RunTool({"info", path});
    ASSERT_EQ(text.code, kExitOk) << text.err;
    const CliRun json = RunTool({"info", "--json", path});
    ASSERT_EQ(json.code, kExitOk) << json.err;
    const auto parsed = ParseJson(json.out);
    ASSERT_TRUE(parsed) << json.out;
    const std::array<const char*, 3> labels{"Total length (m)", "Exposed length (m)",
                                            "Embedded depth (m)"};
    const std::array<const char*, 3> names{"totalLength", "exposedLength", "embeddedDepth"};
    for (std::size_t i = 0; i < 9; ++i) {
        const float stored = (*rows[i / 3])[i % 3];
        SCOPED_TRACE(i < cases.size() ? cases[i].name : "2.5");
        // The filler counts as measured; a case does when it carries a text to show.
        const bool measured = i >= cases.size() || cases[i].text;
        // The comparison with zero holds for -0 as well, so both zeros are listed as "0".
        const std::string listed = !measured ? "—" : stored == 0.0f ? "0" : FormatFloat(stored);
        EXPECT_EQ(LastWords(text.out, labels[i / 3], 3).at(i % 3), listed) << text.out;
        const Json& item = parsed->at(names[i / 3]).at(i % 3);
        if (!measured) {
            EXPECT_TRUE(item.is_null()) << item.dump();
        } else {
            // JSON keeps what the listing drops: a stored -0 must come back with its sign.
            ExpectSameFloat(item, WrittenArray(json.out, names[i / 3]).at(i % 3), stored);
        }
    }
    // The dash is one character wide: the columns stay where they are.
    EXPECT_NE(text.out.find("\n  Total length (m)                 —           —           —\n"),
              std::string::npos)
        << text.out;
    // The dash is three bytes long in UTF-8 but fills one column, so padding counted in bytes
    // would pull a row two columns short for each dash.
    EXPECT_NE(text.out.find("\n  Exposed length hint   —\n"), std::string::npos) << text.out;
    EXPECT_TRUE(parsed->at("exposedLengthHint").is_null());
}

std::string Hex(std::string_view bytes) {
    std::string hex;
    for (const char c : bytes) {
        // The cast to unsigned comes first because char may be signed: byte 0xB2 would otherwise
        // be negative and index before the digits. It gives "b", and the next line gives "2".
        hex += "0123456789abcdef"[static_cast<unsigned char>(c) >> 4];
        hex += "0123456789abcdef"[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

// A file name that is not UTF-8 (GBK bytes from a Windows machine) is valid text in JSON, one
// U+FFFD a byte that is not UTF-8, and its bytes are in pathHex; a UTF-8 name is kept.
TEST(Info, JsonGivesNamesThatAreNotUtf8AsTextAndTheirBytesInHex) {
    ScratchFolder folder;
    const struct {
        std::string name;
        std::string shown;
        std::string hex;
    } cases[] = {
        {"\xB2\xE2.pt", "\uFFFD\uFFFD.pt", "b2e22e7074"}, // 测 in GBK
        {"立柱.pt", "立柱.pt", "e7ab8be69fb12e7074"},
        {"a\xE7\xAB.pt", "a\uFFFD\uFFFD.pt", "61e7ab2e7074"}, // 立 cut short
    };
    // The part of the path in front of the file name; each expected text below is this prefix
    // followed by the name.
    const std::string folderHex = Hex(folder / "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        const std::string path = folder / c.name;
        PtBuilder{}.WriteTo(path);
        const CliRun run = RunTool({"info", "--json", path});
        ASSERT_EQ(run.code, kExitOk) << run.err;
        // The output as a whole has to be valid UTF-8, not only the path, since one stray byte
        // would make the document unreadable to strict readers.
        EXPECT_TRUE(data::IsUtf8(run.out));
        const auto parsed = ParseJson(run.out);
        ASSERT_TRUE(parsed) << run.out;
        // The shown path loses the original bytes, so only pathHex can tell two such names apart.
        EXPECT_EQ(Text(parsed->at("path")), (folder / "") + c.shown);
        EXPECT_EQ(Text(parsed->at("pathHex")), folderHex + c.hex);

        // Python's own reader, where there is one, reads the same two texts.
        if (test::RunCommand("command -v python3 >/dev/null").status != 0)
            continue;
        // Saved as raw bytes, so that the script gets exactly what the command wrote through its
        // standard input.
        const std::string saved = folder / "out.json";
        std::ofstream(saved, std::ios::binary) << run.out;
        // The script decodes strictly as UTF-8 and prints the path in hex. That keeps its own
        // output plain ASCII, whatever locale it runs in.
        const test::CommandOutput read = test::RunCommand(
            "python3 -c 'import json,sys; d=json.loads(sys.stdin.buffer.read().decode(\"utf-8\"));"
            " print(d[\"path\"].encode(\"utf-8\").hex(), d[\"pathHex\"])' < " +
            test::Quoted(saved));
        ASSERT_EQ(read.status, 0) << read.output;
        EXPECT_EQ(read.output, Hex((folder / "") + c.shown) + " " + folderHex + c.hex + "\n");
    }
}

// Metadata typed with characters the .xlsx cannot hold, or that its readers take for escapes,
// gives a workbook that opens and shows the text as typed (U+FFFD for what XML cannot carry).
TEST(Excel, OddMetadataOpensInTheXlsxAsTyped) {
    ScratchFolder folder;
    PtBuilder b;
    // Needed for a data row, since files that are not analysed are left out of the workbook.
    b.analysedFlag = 1;
    b.totalLength = {2.5f, 0.0f, 0.0f};
    b.WriteTo(folder / "a.pt");
    // Three awkward parts: a control character that XML 1.0 does not allow, the text _x0041_ that
    // Excel files use as an escape for "A", and the bytes of U+FFFF, which XML does not allow
    // either.
    const std::string project = "G15\x01_x0041_\xEF\xBF\xBF";
    // Looks like the start of an escape but has one hex digit where an escape has four.
    const std::string postNo = "_x4_K7";
    // Stored through the meta command, so the text passes through the file's own encoding before
    // the workbook is made from it.
    const CliRun meta =
        RunTool({"meta", "--project", project, "--post-no", postNo, folder / "a.pt"});
    ASSERT_EQ(meta.code, kExitOk) << meta.err;
    const std::string out = folder / "summary.xlsx";
    const CliRun run = RunTool({"excel", "-o", out, folder / "a.pt"});
    ASSERT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.err, "");

    // Only the two forbidden characters are replaced; _x0041_ must appear in full and not as "A".
    const std::string shownProject = "G15\xEF\xBF\xBD_x0041_\xEF\xBF\xBD";
    const test::ReadBook book = test::ReadXlsxWithOpenpyxl(out);
    ASSERT_EQ(book.problem, "");
    // The header and one data row.
    ASSERT_EQ(book.rows.size(), 2u);
    EXPECT_EQ(book.rows[1][0], test::ReadCell::Text(shownProject));
    EXPECT_EQ(book.rows[1][1], test::ReadCell::Text(postNo));
    // 2.5 is exact in binary, so it can be compared without a tolerance.
    EXPECT_EQ(book.rows[1][2], test::ReadCell::Number(2.5));
    // A second reader checks the same cells, since a file that one program accepts may be refused
    // or decoded differently by another.
    const test::CsvSheet sheet = test::ConvertWithLibreOffice(out, folder / "");
    ASSERT_EQ(sheet.problem, "");
    ASSERT_EQ(sheet.rows.size(), 2u);
    ASSERT_GE(sheet.rows[1].size(), 2u);
    EXPECT_EQ(sheet.rows[1][0], shownProject);
    EXPECT_EQ(sheet.rows[1][1], postNo);
}

// A workbook of no analysed file is written, header alone, and says that it holds no row.
TEST(Excel, AWorkbookWithoutRowsSaysSo) {
    ScratchFolder folder;
    PtBuilder b; // not analysed
    b.WriteTo(folder / "a.pt");
    // The ending of the output name is all that differs between the rounds, so the old and the new
    // Excel format are both covered.
    for (const std::string name : {"none.xls", "none.xlsx"}) {
        const std::string out = folder / name;
        const CliRun run = RunTool({"excel", "-o", out, folder / "a.pt"});
        // An empty workbook counts as a success: the save is reported on standard output and the
        // remark about the missing rows goes to the error output.
        EXPECT_EQ(run.code, kExitOk);
        EXPECT_EQ(run.out, "Excel已保存至" + out + "\n");
        EXPECT_EQ(run.err, "tarvell-cli: " + out +
                               ": 工作簿中没有数据行: 所给文件中没有可读取的已分析文件\n");
        EXPECT_TRUE(std::filesystem::exists(out));
    }
}

TEST(FormatFloat, ShortestTextReadsBackToTheSameFloat) {
    // Covers values without an exact binary form, the smallest subnormal, negative zero, 2 to the
    // power of 24 and the largest float.
    for (const float value :
         {0.1f, 2.193f, 1e-45f, -0.0f, 16777216.0f, 3.4028235e38f, 0.713f, 1.0f / 3.0f}) {
        const std::string text = FormatFloat(value);
        // Compared as bits, so that losing the sign of -0.0f would fail.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(std::strtof(text.c_str(), nullptr)),
                  std::bit_cast<std::uint32_t>(value))
            << text;
    }
    // The shortest form, not the 0.100000001 that nine digits would give.
    EXPECT_EQ(FormatFloat(0.1f), "0.1");
    // JSON has no spelling for NaN or infinity, so the JSON form writes null for them.
    EXPECT_EQ(FormatFloat(std::numeric_limits<float>::quiet_NaN(), true), "null");
    EXPECT_EQ(FormatFloat(std::numeric_limits<float>::infinity(), true), "null");
}

TEST(JsonString, EscapesWhatJsonNeedsAndKeepsUtf8) {
    EXPECT_EQ(JsonString("a\"b\\c\n\x01"), R"("a\"b\\c\n\u0001")");
    EXPECT_EQ(JsonString("立柱"), "\"立柱\"");
    // A lone byte that is not UTF-8 stands for the character of that number.
    EXPECT_EQ(JsonString("P\xB2"), R"("P\u00b2")");
    // Each byte of the broken sequence is escaped by itself. The path member of info differs:
    // there such a byte is shown as U+FFFD.
    EXPECT_EQ(JsonString("\xE7\xAB"), R"("\u00e7\u00ab")"); // cut-off sequence
}

// A record whose channels carry a tone on bin 41 of 1024 plus a slope, different per channel.
PtBuilder WaveFile(std::int32_t sampleCount) {
    // Writes 1024 samples per channel whatever sampleCount says, so a count of 512 describes a
    // shorter record in front of data that must be ignored.
    PtBuilder b;
    b.sampleInterval = 10;
    b.sampleCount = sampleCount;
    b.analysedFlag = 1;
    // A different cut-off for each channel, so that using the wrong channel's filter changes the
    // result.
    b.channelFilter = {3000, 0, 8000};
    b.selectedChannel = 2;
    for (int c = 0; c < 3; ++c) {
        auto& samples = b.samples[static_cast<std::size_t>(c)];
        for (int k = 0; k < 1024; ++k) {
            // 41 whole cycles fit into 1024 samples. At 10 us a sample that is 41 / 10.24 ms,
            // about 4004 Hz, which lies above channel 0's cut-off of 3000 and below channel 2's
            // 8000.
            const double tone = std::sin(2.0 * std::numbers::pi * 41.0 * k / 1024.0);
            // The offset of 40 per channel tells the channels apart, and k % 7 adds a small
            // sawtooth. The sum stays below 700, far inside 16 bits.
            samples.push_back(static_cast<std::int16_t>(600.0 * tone + 40 * c + (k % 7)));
        }
    }
    return b;
}

// One run of the wave command. The channel and cut-off are what the options should lead to,
// written out by hand so that the test does not repeat the command's own choice.
struct WaveCase {
    std::string name;
    std::int32_t sampleCount;
    std::vector<std::string> options;
    int channel;
    std::int32_t cutoff; // 0 or less: the filtered column is the raw one

    // GoogleTest finds this by its name and prints the case name instead of the raw bytes of the
    // struct.
    friend void PrintTo(const WaveCase& c, std::ostream* os) { *os << c.name; }
};

class Wave : public ::testing::TestWithParam<WaveCase> {};

TEST_P(Wave, CsvHoldsRawFilteredAndDisplaySpectrum) {
    const WaveCase& p = GetParam();
    ScratchFolder folder;
    const std::string path = folder / "wave.pt";
    const PtBuilder b = WaveFile(p.sampleCount);
    b.WriteTo(path);

    std::vector<std::string> args{"wave"};
    args.insert(args.end(), p.options.begin(), p.options.end());
    args.push_back(path);
    const CliRun run = RunTool(args);
    ASSERT_EQ(run.code, kExitOk) << run.err;

    // Reference: the filter on the raw samples, then the spectrum of a zero-padded 1024 copy.
    const auto& raw = b.samples[static_cast<std::size_t>(p.channel)];
    const auto n = static_cast<std::size_t>(p.sampleCount);
    // Starts as a copy of the raw samples, so with a cut-off of 0 or less it already is the
    // expected column.
    std::vector<std::int16_t> filtered(raw.begin(), raw.begin() + p.sampleCount);
    if (p.cutoff > 0) {
        dsp::LowPassFilter(raw, filtered, p.cutoff, p.sampleCount, b.sampleInterval);
    }
    // Cleared first, so for a record of 512 samples the upper half stays zero.
    std::array<std::int16_t, 1024> spectrum{};
    std::copy(filtered.begin(), filtered.end(), spectrum.begin());
    // Works on the array in place: afterwards spectrum holds the values of the last column and no
    // longer the samples. 10.0f is the interval set in WaveFile.
    const auto pair = dsp::ComputeSpectrum(spectrum, p.sampleCount, 10.0f);

    std::istringstream lines(run.out);
    std::string line;
    std::getline(lines, line);
    float peak = 0.0f;
    float resolution = 0.0f;
    // Both numbers are read back as floats and compared exactly below, so the header must print
    // enough digits to restore them.
    ASSERT_EQ(std::sscanf(line.c_str(), "# peak_hz=%g resolution_hz=%g", &peak, &resolution), 2)
        << line;
    EXPECT_EQ(peak, pair.peakHz);
    EXPECT_EQ(resolution, pair.resolutionHz);
    std::getline(lines, line);
    EXPECT_EQ(line, "index,raw,filtered,spectrum");
    std::size_t rows = 0;
    while (std::getline(lines, line)) {
        // Checked before the row is used as an index, so surplus lines end the test instead of
        // reading past the samples.
        ASSERT_LT(rows, n);
        const std::string expected = std::to_string(rows) + "," + std::to_string(raw[rows]) + "," +
                                     std::to_string(filtered[rows]) + "," +
                                     std::to_string(spectrum[rows]);
        ASSERT_EQ(line, expected) << "row " << rows;
        ++rows;
    }
    // The loop alone would accept output that stops early; this catches missing rows.
    EXPECT_EQ(rows, n);
}

// The last argument turns the case name into the test's name, so names must be unique and made of
// letters, digits or underscores. The cases use both "--channel 0" and "--channel=1", and the
// filter of -5 replaces the 8000 of the selected channel.
INSTANTIATE_TEST_SUITE_P(
    Cases, Wave,
    ::testing::Values(WaveCase{"SelectedChannelByDefault", 1024, {}, 2, 8000},
                      WaveCase{"ChosenChannelWithItsOwnFilter", 1024, {"--channel", "0"}, 0, 3000},
                      WaveCase{"ChannelWithoutFilter", 1024, {"--channel=1"}, 1, 0},
                      WaveCase{
                          "FilterOverride", 1024, {"--channel", "1", "--filter", "2500"}, 1, 2500},
                      WaveCase{"NegativeFilterCopies", 1024, {"--filter", "-5"}, 2, -5},
                      WaveCase{"HalfLengthRecord", 512, {"--channel", "0"}, 0, 3000}),
    [](const auto& info) { return info.param.name; });

TEST(WaveFailure, UnreadableFileIsNamedAndFails) {
    ScratchFolder folder;
    const CliRun run = RunTool({"wave", folder / "missing.pt"});
    EXPECT_EQ(run.code, kExitFailed);
    // Nothing goes to standard output, not even the header line, so a failed run cannot be taken
    // for an empty table.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("tarvell-cli: " + (folder / "missing.pt") + ": 无法读取文件: ", 0), 0u)
        << run.err;
}

// Reads a file back to see what was stored. A failed load is recorded but the record is still
// returned, so callers never get a null pointer; error() is asked only when the status is not ok.
std::unique_ptr<data::FileData> Load(const std::string& path) {
    auto record = std::make_unique<data::FileData>();
    const auto status = record->LoadFromFile(path);
    EXPECT_TRUE(status.ok()) << path << ": " << (status.ok() ? "" : status.error().detail);
    return record;
}

TEST(Meta, SingleSaveWritesEachFileAndGoesOnPastAFailure) {
    ScratchFolder folder;
    // One builder writes both files, and only the post name changes in between.
    PtBuilder b;
    b.fileText = "P-A";
    b.WriteTo(folder / "a.pt");
    b.fileText = "P-C";
    b.WriteTo(folder / "c.pt");

    // The missing file stands between two good ones, so saving c.pt shows that the run went on.
    const CliRun run =
        RunTool({"meta", "--title", "护栏检测", "--project=G15", "--post-no", "17", "--inspector",
                 "王建国", folder / "a.pt", folder / "missing.pt", folder / "c.pt"});
    EXPECT_EQ(run.code, kExitFailed);
    EXPECT_NE(run.err.find("tarvell-cli: " + (folder / "missing.pt") + ": 无法读取文件"),
              std::string::npos)
        << run.err;
    // Members in order: title, project, post number, test time, unit and inspector. The two that
    // were not given stay empty.
    const data::ReportInfo expected{"护栏检测", "G15", "17", "", "", "王建国"};
    for (const std::string name : {"a.pt", "c.pt"}) {
        const auto record = Load(folder / name);
        EXPECT_EQ(record->hasReportInfo, 1);
        EXPECT_EQ(record->reportInfo, expected) << name; // the single save keeps the given number
        EXPECT_NE(run.out.find(folder / name), std::string::npos) << run.out;
    }
    // Standard output names saved files only; the failed one appears on the error output.
    EXPECT_EQ(run.out.find("missing.pt"), std::string::npos);
}

TEST(Meta, ValueTooLongIsRefusedAndTheFileKeepsItsBytes) {
    ScratchFolder folder;
    const std::string path = folder / "a.pt";
    PtBuilder().WriteTo(path);
    // Read before the run, to show that the refusal comes before anything is written.
    const auto before = test::FileBytes(path);

    const CliRun run = RunTool({"meta", "--unit", std::string(300, 'x'), path});
    EXPECT_EQ(run.code, kExitFailed);
    EXPECT_EQ(run.err.rfind("tarvell-cli: " + path + ": ", 0), 0u) << run.err;
    // The prefix and the line break alone would not do; something has to stand between them.
    EXPECT_GT(run.err.size(), ("tarvell-cli: " + path + ": \n").size()) << "no reason given";
    EXPECT_EQ(test::FileBytes(path), before);
}

TEST(Meta, BatchUsesEachFilesOwnPostNameAndGoesOnPastAFailure) {
    ScratchFolder folder;
    PtBuilder b;
    b.fileText = "P-A";
    b.WriteTo(folder / "a.pt");
    b.fileText = "";
    b.WriteTo(folder / "b.pt");
    PtBuilder shortFile;
    shortFile.size = 300;
    shortFile.WriteTo(folder / "bad.pt");
    // A file too short to load must also come out of the batch unchanged.
    const auto bad = test::FileBytes(folder / "bad.pt");
    b.fileText = "P-D";
    b.WriteTo(folder / "d.pt");

    // Unlike the single save above, a batch gives each file its own post name; the 99 serves only
    // files that have none.
    const CliRun run =
        RunTool({"meta", "--batch", "--post-no", "99", "--unit", "检测中心", folder / "a.pt",
                 folder / "b.pt", folder / "bad.pt", folder / "d.pt"});
    EXPECT_EQ(run.code, kExitFailed);
    // The saved paths in the order of the arguments, without the failed one.
    EXPECT_EQ(run.out,
              (folder / "a.pt") + "\n" + (folder / "b.pt") + "\n" + (folder / "d.pt") + "\n");
    EXPECT_NE(run.err.find("tarvell-cli: " + (folder / "bad.pt") + ": 无法读取文件"),
              std::string::npos)
        << run.err;
    // The summary says that 3 of 4 files were saved, so the failed one is counted in the total.
    EXPECT_NE(run.err.find("4 个文件中已保存 3 个"), std::string::npos) << run.err;
    EXPECT_EQ(Load(folder / "a.pt")->reportInfo.postNo, "P-A");
    EXPECT_EQ(Load(folder / "b.pt")->reportInfo.postNo, "99"); // no post name of its own
    EXPECT_EQ(Load(folder / "b.pt")->reportInfo.unit, "检测中心");
    EXPECT_EQ(Load(folder / "d.pt")->reportInfo.postNo, "P-D");
    EXPECT_EQ(test::FileBytes(folder / "bad.pt"), bad);

    const CliRun again = RunTool({"meta", "--batch", folder / "d.pt"});
    EXPECT_EQ(again.code, kExitOk) << again.err;
    // When every file is saved, the closing message goes to standard output, after the paths.
    EXPECT_EQ(again.out, (folder / "d.pt") + "\n已保存！\n");
}

TEST(Meta, CodePageChoosesTheEncodingOfTheFilesText) {
    ScratchFolder folder;
    const std::string path = folder / "a.pt";
    PtBuilder().WriteTo(path);

    const CliRun save = RunTool({"meta", "--code-page", "BIG5", "--unit", "檢測中心", path});
    ASSERT_EQ(save.code, kExitOk) << save.err;
    const auto bytes = test::FileBytes(path);
    // Encoded separately, so the bytes in the file are compared with the encoder's result and not
    // with what the tool reads back.
    const auto big5 = data::EncodeLegacy("檢測中心", "BIG5");
    ASSERT_TRUE(big5.ok());
    // Four Big5 characters of two bytes each make the 8 bytes compared.
    EXPECT_EQ(std::string(bytes.begin() + 208, bytes.begin() + 208 + 8), *big5); // after 4 zeros

    // Runs info and returns the unit it shows. Unreadable output becomes a fixed text, so the
    // comparison fails with a message instead of reading an empty optional.
    const auto unit = [&](std::vector<std::string> args) {
        const CliRun run = RunTool(args);
        EXPECT_EQ(run.code, kExitOk) << run.err;
        const auto parsed = ParseJson(run.out);
        return parsed ? Text(parsed->at("reportInfo").at("unit")) : std::string("(no JSON)");
    };
    // The page used for saving has to be given again when reading; the next check shows that the
    // default does not find it.
    EXPECT_EQ(unit({"info", "--json", "--code-page=BIG5", path}), "檢測中心");
    EXPECT_NE(unit({"info", "--json", path}), "檢測中心"); // read as GB18030
}

TEST(Cli, UsageErrorsAndHelp) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string inOut; // expected on stdout
        std::string inErr; // expected on stderr
    };
    // The texts are parts to look for, not whole outputs. The version option works only in place
    // of a command, so after info it is unknown, and the last case shows that options may follow
    // the file name.
    const std::vector<Case> cases{
        {{}, kExitUsage, "", "Usage: tarvell-cli"},
        {{"--help"}, kExitOk, "  wave", ""},
        {{"--version"}, kExitOk, "tarvell-cli " TARVELL_VERSION "\n", ""},
        {{"-V"}, kExitOk, "tarvell-cli " TARVELL_VERSION "\n", ""},
        {{"frobnicate"}, kExitUsage, "", "未知命令 'frobnicate'（用法见 tarvell-cli --help）"},
        {{"info", "--version"}, kExitUsage, "", "未知选项 --version"},
        {{"info"},
         kExitUsage,
         "",
         "tarvell-cli info: 没有给出文件（用法见 tarvell-cli info --help）"},
        {{"info", "--xml", "a.pt"}, kExitUsage, "", "未知选项 --xml"},
        {{"info", "--json=yes", "a.pt"}, kExitUsage, "", "选项 --json 不带值"},
        {{"info", "-h"}, kExitOk, "Usage: tarvell-cli info", ""},
        {{"wave", "--help"}, kExitOk, "index,raw,filtered,spectrum", ""},
        {{"wave", "a.pt", "b.pt"}, kExitUsage, "", "需要恰好一个文件"},
        {{"wave", "--channel", "3", "a.pt"}, kExitUsage, "", "--channel 须为 0、1 或 2"},
        {{"wave", "--filter", "10k", "a.pt"}, kExitUsage, "", "--filter 须为整数赫兹"},
        {{"meta", "--help"}, kExitOk, "--batch", ""},
        {{"meta", "a.pt", "--title"}, kExitUsage, "", "选项 --title 需要一个值"},
    };
    for (const auto& c : cases) {
        const CliRun run = RunTool(c.args);
        // front() needs at least one element, and the first case has none.
        const std::string label = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(run.code, c.code) << label << "\n" << run.err;
        EXPECT_NE(run.out.find(c.inOut), std::string::npos) << label << "\n" << run.out;
        EXPECT_NE(run.err.find(c.inErr), std::string::npos) << label << "\n" << run.err;
        // A usage error must leave standard output empty, so that a script reading it never takes
        // the help text for data.
        if (c.code == kExitUsage) {
            EXPECT_EQ(run.out, "") << label;
        }
    }
}

TEST(Cli, EveryCommandHasHelp) {
    // Goes through the tool's own table, so a command added there is checked without a change to
    // this test.
    for (const auto& command : CommandTable()) {
        const CliRun run = RunTool({std::string(command.name), "--help"});
        EXPECT_EQ(run.code, kExitOk) << command.name;
        // The usage line has to come first and name the command itself, so general help in its
        // place would fail.
        EXPECT_EQ(run.out.rfind("Usage: tarvell-cli " + std::string(command.name), 0), 0u)
            << command.name;
    }
}

} // namespace
} // namespace tarvell::cli

/*
 * Runs `info --json` over the committed sample files and holds its answers against tables of the
 * lengths the samples were made with. The three tests share no state but the samples folder, whose
 * sorted list of paths goes to the command as arguments or drives the comparison. The JSON objects
 * are matched to the tables by file stem, so their order in the output does not matter. The last
 * test runs the generator script into a scratch folder and compares bytes, which ties the
 * committed files to the script.
 */
#include "cli/Commands.h"

#include "CliJson.h"
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace tarvell::cli {
namespace {

using test::Json;
using test::Spelled;
using test::Text;

// Directory order is unspecified, so the list is sorted to give the same command line on every
// machine. The sort is by text, with P10 before P2, and the extension test is case-sensitive: a
// file ending in .PT is not picked up.
std::vector<std::string> SampleFiles() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(TARVELL_SAMPLES_DIR)) {
        if (entry.path().extension() == ".pt") {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Turns a path such as dir/P4.pt into P4, the key of the tables below.
std::string Stem(const Json& file) {
    return std::filesystem::path(Text(file.at("path"))).stem().string();
}

TEST(Samples, AllLoadAndCoverTheKindsOfFile) {
    const auto files = SampleFiles();
    ASSERT_GE(files.size(), 10u);
    std::vector<std::string> args{"info", "--json"};
    args.insert(args.end(), files.begin(), files.end());
    const auto run = test::RunTool(args);
    ASSERT_EQ(run.code, kExitOk) << run.err;
    const auto parsed = test::ParseJson(run.out);
    ASSERT_TRUE(parsed);

    // The true lengths the analysed samples were made from; markers sit on the true arrivals,
    // so the saved results may only be off by the sampling step.
    const std::map<std::string, std::pair<double, double>> analysed{
        {"P4", {3.00, 1.20}}, {"P6", {2.70, 1.10}}, {"P8", {2.85, 1.00}}};
    // The sets gather stems during the loop and are compared whole after it, so a sample that
    // lacks a trait and one that wrongly shows it both fail.
    std::set<std::string> withReport;
    std::set<std::string> halfLength;
    std::set<std::string> overridden;
    for (const Json& file : *parsed) {
        const std::string stem = Stem(file);
        const int interval = file.at("sampleInterval").get<int>();
        EXPECT_GE(interval, 4) << stem;
        EXPECT_LE(interval, 10) << stem;
        EXPECT_EQ(Text(file.at("fileText")), stem);
        if (Spelled(file.at("hasReportInfo")) == "1") {
            withReport.insert(stem);
        }
        if (Spelled(file.at("sampleCount")) == "512") {
            halfLength.insert(stem);
        }
        if (Spelled(file.at("postNoOverride")) != "0") {
            overridden.insert(stem);
        }
        // Works in both directions: a stem in the table must have the flag set, and one outside it
        // must not, so newly analysed samples need a row here.
        const auto truth = analysed.find(stem);
        EXPECT_EQ(Spelled(file.at("analysedFlag")), truth != analysed.end() ? "1" : "0") << stem;
        if (truth == analysed.end()) {
            continue;
        }
        // Used as an index into the three-channel arrays below, hence the assertion before the
        // first use.
        const int c = file.at("selectedChannel").get<int>();
        ASSERT_TRUE(c >= 0 && c <= 2) << stem;
        // One sample in metres of length: the interval is in microseconds, and the halving
        // accounts for the wave going down and back. With 4 µs and 5000 m/s this is 4e-6 * 5000 /
        // 2 = 0.01 m.
        const double step = interval * 1e-6 * file.at("waveSpeed").get<int>() / 2.0;
        const double total = file.at("totalLength").at(c).get<double>();
        const double exposed = file.at("exposedLength").at(c).get<double>();
        EXPECT_NEAR(total, truth->second.first, step + 0.001) << stem;
        EXPECT_NEAR(exposed, truth->second.second, step + 0.001) << stem;
        // The three lengths come from the same output, so the sampling step cancels out and the
        // tolerance can be far tighter than above.
        EXPECT_NEAR(file.at("embeddedDepth").at(c).get<double>(), total - exposed, 1e-6) << stem;
    }
    EXPECT_EQ(withReport, (std::set<std::string>{"P5", "P6", "P9"}));
    EXPECT_EQ(halfLength, (std::set<std::string>{"P7"}));
    EXPECT_EQ(overridden, (std::set<std::string>{"P9"}));
}

// The suggested bottom of every channel of every sample, measured from the top marker where the
// file has one and from the impact peak elsewhere, gives the length the sample was made with
// (tools/make-samples) within the inspection rules' ±0.10 m.
TEST(Samples, SuggestedBottomsGiveTheTrueLengths) {
    const std::map<std::string, double> truth{
        {"P1", 2.20}, {"P2", 2.50}, {"P3", 1.80}, {"P4", 3.00},  {"P5", 2.40},  {"P6", 2.70},
        {"P7", 2.00}, {"P8", 2.85}, {"P9", 2.30}, {"P10", 2.60}, {"P11", 1.95}, {"P12", 2.90}};
    std::vector<std::string> args{"info", "--json"};
    const auto files = SampleFiles();
    args.insert(args.end(), files.begin(), files.end());
    const auto run = test::RunTool(args);
    ASSERT_EQ(run.code, kExitOk) << run.err;
    const auto parsed = test::ParseJson(run.out);
    ASSERT_TRUE(parsed);
    // Together with truth.at(stem) below, this means that adding a sample calls for a row in the
    // table.
    ASSERT_EQ(parsed->size(), truth.size());
    for (const Json& file : *parsed) {
        const std::string stem = Stem(file);
        for (std::size_t c = 0; c < 3; ++c) {
            SCOPED_TRACE(stem + " channel " + std::to_string(c));
            const int marker = file.at("topIndex").at(c).get<int>();
            const int top = file.at("suggestionTopIndex").at(c).get<int>();
            // A marker of 0 means none is set. A set marker must be taken over unchanged as the
            // start of the measurement; otherwise a start after the first sample has to be found.
            if (marker > 0) {
                EXPECT_EQ(top, marker);
            } else {
                EXPECT_GT(top, 0);
            }
            // The conversion on the next line needs a number, so a channel without a suggestion
            // stops the test here.
            ASSERT_TRUE(file.at("suggestedTotalLength").at(c).is_number());
            EXPECT_NEAR(file.at("suggestedTotalLength").at(c).get<double>(), truth.at(stem), 0.10);
            EXPECT_GT(file.at("suggestedBottomIndex").at(c).get<int>(), top);
        }
    }
}

// Only standard output is discarded; the script's error messages still reach the test log. The
// quotes keep paths with spaces as single arguments.
TEST(Samples, GeneratorRemakesThemByteForByte) {
    test::ScratchFolder folder;
    const std::string command = std::string("bash '") + TARVELL_SOURCE_DIR +
                                "/tools/make-samples' '" + TARVELL_GEN + "' '" +
                                folder.Path().string() + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const auto& committed : SampleFiles()) {
        const auto name = std::filesystem::path(committed).filename().string();
        EXPECT_EQ(test::FileBytes(folder / name), test::FileBytes(committed)) << name;
    }
}

} // namespace
} // namespace tarvell::cli

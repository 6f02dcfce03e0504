#include "cli/Commands.h"

#include "CliTestSupport.h"
#include "MiniJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace tarvell::cli {
namespace {

using test::Json;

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

std::string Stem(const Json& file) {
    return std::filesystem::path(file["path"].text).stem().string();
}

TEST(Samples, AllLoadAndCoverTheKindsOfFile) {
    const auto files = SampleFiles();
    ASSERT_GE(files.size(), 10u);
    std::vector<std::string> args{"info", "--json"};
    args.insert(args.end(), files.begin(), files.end());
    const auto run = test::RunTool(args);
    ASSERT_EQ(run.code, kExitOk) << run.err;
    const auto parsed = test::JsonReader::Parse(run.out);
    ASSERT_TRUE(parsed);

    // The true lengths the analysed samples were made from; markers sit on the true arrivals,
    // so the saved results may only be off by the sampling step.
    const std::map<std::string, std::pair<double, double>> analysed{
        {"P4", {3.00, 1.20}}, {"P6", {2.70, 1.10}}, {"P8", {2.85, 1.00}}};
    std::set<std::string> withReport;
    std::set<std::string> halfLength;
    std::set<std::string> overridden;
    for (const Json& file : parsed->items) {
        const std::string stem = Stem(file);
        const int interval = std::stoi(file["sampleInterval"].text);
        EXPECT_GE(interval, 4) << stem;
        EXPECT_LE(interval, 10) << stem;
        EXPECT_EQ(file["fileText"].text, stem);
        if (file["hasReportInfo"].text == "1") {
            withReport.insert(stem);
        }
        if (file["sampleCount"].text == "512") {
            halfLength.insert(stem);
        }
        if (file["postNoOverride"].text != "0") {
            overridden.insert(stem);
        }
        const auto truth = analysed.find(stem);
        EXPECT_EQ(file["analysedFlag"].text, truth != analysed.end() ? "1" : "0") << stem;
        if (truth == analysed.end()) {
            continue;
        }
        const int c = std::stoi(file["selectedChannel"].text);
        ASSERT_TRUE(c >= 0 && c <= 2) << stem;
        const double step = interval * 1e-6 * std::stoi(file["waveSpeed"].text) / 2.0;
        const double total = std::stod(file["totalLength"][c].text);
        const double exposed = std::stod(file["exposedLength"][c].text);
        EXPECT_NEAR(total, truth->second.first, step + 0.001) << stem;
        EXPECT_NEAR(exposed, truth->second.second, step + 0.001) << stem;
        EXPECT_NEAR(std::stod(file["embeddedDepth"][c].text), total - exposed, 1e-6) << stem;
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
    const auto parsed = test::JsonReader::Parse(run.out);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->items.size(), truth.size());
    for (const Json& file : parsed->items) {
        const std::string stem = Stem(file);
        for (std::size_t c = 0; c < 3; ++c) {
            SCOPED_TRACE(stem + " channel " + std::to_string(c));
            const int marker = std::stoi(file["topIndex"][c].text);
            const int top = std::stoi(file["suggestionTopIndex"][c].text);
            if (marker > 0) {
                EXPECT_EQ(top, marker);
            } else {
                EXPECT_GT(top, 0);
            }
            ASSERT_EQ(file["suggestedTotalLength"][c].kind, Json::Kind::Number);
            EXPECT_NEAR(std::stod(file["suggestedTotalLength"][c].text), truth.at(stem), 0.10);
            EXPECT_GT(std::stoi(file["suggestedBottomIndex"][c].text), top);
        }
    }
}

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

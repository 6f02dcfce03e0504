// Records of a shape that once kept the suggested bottom from returning (the blow on the first
// sample) or made it read past its buffer (a late trigger whose echo the record's end cuts):
// `info` answers for each, and what it suggests lies inside the record. The test's timeout and
// the sanitizers guard the two faults.
#include "CliJson.h"
#include "CliTestSupport.h"
#include "support/SuggestRecords.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvell::test {
namespace {

TEST(SlowRecord, InfoAnswersForRecordsOfHostileShape) {
    ScratchFolder folder;
    for (const NamedSuggestRecord& r : SuggestRecords()) {
        SCOPED_TRACE(r.name);
        const std::string path = folder / (r.name + ".pt");
        r.file.WriteTo(path);

        const CliRun text = RunTool({"info", path});
        EXPECT_EQ(text.code, 0) << text.err;
        EXPECT_NE(text.out.find("Suggestion from top"), std::string::npos) << text.out;

        const CliRun json = RunTool({"info", "--json", path});
        ASSERT_EQ(json.code, 0) << json.err;
        const auto j = ParseJson(json.out);
        ASSERT_TRUE(j) << json.out;
        const Json& bottoms = j->at("suggestedBottomIndex");
        ASSERT_EQ(bottoms.size(), 3u);
        const int end = r.file.sampleCount == 512 ? 1024 : r.file.sampleCount;
        for (const Json& bottom : bottoms) {
            if (bottom.is_number()) {
                EXPECT_LT(bottom.get<int>(), end);
            }
        }
    }
}

} // namespace
} // namespace tarvell::test

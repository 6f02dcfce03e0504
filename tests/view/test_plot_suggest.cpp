#include "view/AnalysisHistory.h"
#include "view/SuggestBottom.h"
#include "view/ViewLogic.h"

#include "gen/Analysis.h"
#include "gen/PostSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace tarvell::view {
namespace {

// A record of the generator's post, its three blows on the three channels, as the instrument
// leaves it (no markers), filtered at `filterHz`.
std::unique_ptr<data::FileData> Record(const gen::PostModel& post, std::int32_t filterHz) {
    auto record = std::make_unique<data::FileData>();
    record->sampleCount = post.sampleCount;
    record->sampleInterval = post.intervalUs;
    record->waveSpeed = static_cast<std::int32_t>(std::lround(post.waveSpeed));
    const auto blows = gen::DrawBlows(post);
    for (std::size_t c = 0; c < blows.size(); ++c) {
        const auto samples = gen::SynthesiseChannel(post, blows[c]);
        std::copy(samples.begin(), samples.end(), record->rawSamples[c].begin());
        record->channelFilter[c] = filterHz;
    }
    return record;
}

struct PostCase {
    double length, exposed, speed, soil, noiseMv;
    int interval, samples, filterHz;
    std::uint64_t seed;
};

// Posts across the range the suggestion serves; their seeds are the tests' own.
TEST(SuggestBottom, GeneratedPostsWithinATenthOfAMetre) {
    const std::vector<PostCase> cases{
        {2.2, 0.8, 5100, 1.0, 5.0, 10, 1024, 10000, 201},  // the generator's default post
        {1.5, 0.4, 5300, 0.5, 3.0, 5, 512, 10000, 202},    // shortest, soft soil, 512 samples
        {6.0, 1.0, 4700, 2.5, 30.0, 10, 1024, 10000, 203}, // longest in stiff soil, noisy
        {4.0, 1.5, 5100, 1.5, 10.0, 8, 512, 3000, 204},    // a strong filter delays every pulse
        {3.0, 0.45, 5500, 2.0, 40.0, 6, 1024, 6000, 205},  // deep in stiff soil, very noisy
        {4.5, 1.5, 4600, 1.0, 8.0, 5, 512, 10000, 206},    // the echo near the record's end
        // Stiff soil: the ground line echoes (other sign) twice as strongly as the toe.
        {5.4, 2.0, 5100, 2.3, 3.0, 9, 512, 8000, 207},
    };
    for (const PostCase& c : cases) {
        gen::PostModel post;
        post.totalLength = c.length;
        post.exposedLength = c.exposed;
        post.waveSpeed = c.speed;
        post.soilStiffness = c.soil;
        post.noiseMv = c.noiseMv;
        post.intervalUs = c.interval;
        post.sampleCount = c.samples;
        post.seed = c.seed;
        auto record = Record(post, c.filterHz);
        const auto blows = gen::DrawBlows(post);
        for (std::int32_t ch = 0; ch < data::kChannels; ++ch) {
            SCOPED_TRACE(::testing::Message()
                         << c.length << " m, seed " << c.seed << ", channel " << ch);
            // From the top on the impact's onset, as an operator places it.
            const std::int32_t onset =
                gen::AnalyseChannel(post, blows[static_cast<std::size_t>(ch)], record->waveSpeed)
                    .topIndex;
            const auto fromOnset = SuggestBottom(*record, ch, c.filterHz, onset);
            ASSERT_TRUE(fromOnset);
            EXPECT_NEAR(fromOnset->totalLength, c.length, 0.10);
            EXPECT_EQ(fromOnset->totalLength,
                      LengthBetween(*record, onset, fromOnset->bottomIndex));
            if (c.samples == 512) {
                EXPECT_EQ(fromOnset->bottomIndex % 2, 0) << "on a sample's first index";
            }

            // Without a top marker the file's suggestion is measured from the impact peak.
            const ChannelSuggestion fromPeak = SuggestForChannel(*record, ch);
            ASSERT_TRUE(fromPeak.bottom);
            EXPECT_GT(fromPeak.topIndex, onset);
            EXPECT_NEAR(fromPeak.bottom->totalLength, c.length, 0.10);

            // With one, from the marker, wherever it is.
            record->topIndex[static_cast<std::size_t>(ch)] = onset;
            const ChannelSuggestion fromMarker = SuggestForChannel(*record, ch);
            EXPECT_EQ(fromMarker.topIndex, onset);
            ASSERT_TRUE(fromMarker.bottom);
            EXPECT_EQ(fromMarker.bottom->bottomIndex, fromOnset->bottomIndex);
        }
    }
}

// A trace of `count` samples at 10 us and 5000 m/s: a half-sine blow of 1000 at sample 40 and,
// when `echoGain` is not 0, its echo from a 3 m post.
std::unique_ptr<data::FileData> TwoPulses(double echoGain, std::int32_t count = 1024) {
    auto record = std::make_unique<data::FileData>();
    record->sampleCount = count;
    record->sampleInterval = 10;
    record->waveSpeed = 5000;
    const auto pulse = [](int k, int at) {
        return k >= at && k <= at + 10 ? std::sin(std::numbers::pi * (k - at) / 10.0) : 0.0;
    };
    for (int k = 0; k < count; ++k) {
        const double v = 1000.0 * pulse(k, 40) + echoGain * 1000.0 * pulse(k, 160);
        record->rawSamples[0][static_cast<std::size_t>(k)] = static_cast<std::int16_t>(v);
    }
    return record;
}

TEST(SuggestBottom, NoneWithoutAPlausibleToeEcho) {
    // A 3 m post gives 120 samples there and back; the window reaches from 1.35 to 6.6 m.
    const auto echo = TwoPulses(0.4);
    const auto suggested = SuggestBottom(*echo, 0, 0, 40);
    ASSERT_TRUE(suggested) << "the record the cases below spoil";
    EXPECT_EQ(suggested->bottomIndex, 160);
    EXPECT_FLOAT_EQ(suggested->totalLength, 3.0f);

    const auto flat = TwoPulses(0.0);
    flat->rawSamples[0].fill(0);
    EXPECT_FALSE(ImpactPeakIndex(*flat, flat->rawSamples[0]));
    EXPECT_FALSE(SuggestBottom(*flat, 0, 0, 40)) << "flat";

    auto noise = TwoPulses(0.0);
    gen::Random random(7);
    for (auto& v : noise->rawSamples[0]) {
        v = static_cast<std::int16_t>(std::lround(20.0 * random.Gaussian()));
    }
    EXPECT_FALSE(SuggestBottom(*noise, 0, 0, 40)) << "noise without a blow";

    EXPECT_FALSE(SuggestBottom(*TwoPulses(0.0), 0, 0, 40)) << "a blow without an echo";
    EXPECT_FALSE(SuggestBottom(*TwoPulses(-0.4), 0, 0, 40)) << "an echo of the other sign";
    EXPECT_FALSE(SuggestBottom(*TwoPulses(0.02), 0, 0, 40)) << "an echo of a fiftieth";
    EXPECT_FALSE(SuggestBottom(*TwoPulses(0.4, 165), 0, 0, 40)) << "the record ends in the echo";

    // The shortest post's round trip (54 samples at 1.35 m) from a late top ends past the
    // record, as does the echo's own delay from a top after sample 1024 - 120.
    EXPECT_FALSE(SuggestBottom(*echo, 0, 0, 1000)) << "top too late for any length";
    EXPECT_FALSE(SuggestBottom(*echo, 0, 0, 904)) << "top too late for this echo";
    EXPECT_TRUE(SuggestBottom(*echo, 0, 0, 903));

    auto noSpeed = TwoPulses(0.4);
    noSpeed->waveSpeed = 0;
    EXPECT_FALSE(SuggestBottom(*noSpeed, 0, 0, 40)) << "no wave speed";
    EXPECT_FALSE(SuggestBottom(*echo, 3, 0, 40)) << "no such channel";
}

// The view keeps the suggestion for its top as shown, worked out again whenever the top, the
// filter or a restored analysis changes what it rests on; placed only when adopted, and then
// as the menu places a bottom.
TEST(SuggestedBottomOfAView, FollowsTheTopAndIsAdoptedLikeAPlacedBottom) {
    auto record = TwoPulses(0.4);
    record->exposedLengthHint = 1.0f;
    record->topIndex[0] = 40;
    DisplayState display;
    display.m_bFileLoaded = 1;
    const ViewContext ctx{*record, display, 0, 0};
    MyViewState view;
    MyViewState second;
    MyViewState third;
    second.channelIndex = 1;
    third.channelIndex = 2;
    const ViewSet views{&view, &second, &third};

    LoadViewFromRecord(view, *record, display);
    ASSERT_TRUE(view.suggestedBottom) << "from the file's top";
    EXPECT_EQ(view.suggestedBottom->bottomIndex, 160);
    EXPECT_EQ(view.bottomSet, 0);

    view.mouseIndex = view.cursorIndex = 45;
    view.cursorSet = 1;
    PlaceTop(view, ctx);
    ASSERT_TRUE(view.suggestedBottom) << "from the moved top";
    EXPECT_EQ(view.suggestedBottom->bottomIndex, 165);
    const AnalysisSnapshot withTop = TakeSnapshot(views, *record);

    display.displayMode = ID_MENU_LIST;
    EXPECT_FALSE(AdoptSuggestedBottom(view, ctx)) << "spectrum mode";
    display.displayMode = ID_MENU_DRAW;
    ASSERT_TRUE(AdoptSuggestedBottom(view, ctx));
    EXPECT_EQ(view.bottomIndex, 165);
    EXPECT_EQ(view.bottomSet, 1);
    EXPECT_EQ(view.exposedIndex, 85); // 1.0 m at 5000 m/s and 10 us: 40 samples after the top
    EXPECT_EQ(view.exposedSet, 1);
    RefreshReadouts(view, *record);
    EXPECT_FLOAT_EQ(view.totalLength, view.suggestedBottom->totalLength);
    EXPECT_FLOAT_EQ(view.totalLength, 3.0f);

    SetFilter(view, *record, 3000);
    const auto filtered = SuggestBottom(*record, view.displaySamples, 45);
    ASSERT_TRUE(filtered);
    ASSERT_TRUE(view.suggestedBottom) << "after the filter";
    EXPECT_EQ(view.suggestedBottom->bottomIndex, filtered->bottomIndex);

    Clear(view, ctx);
    EXPECT_FALSE(view.suggestedBottom) << "cleared";
    EXPECT_FALSE(AdoptSuggestedBottom(view, ctx)) << "without a top";
    RestoreSnapshot(withTop, views, *record);
    ASSERT_TRUE(view.suggestedBottom) << "the clear undone";
    EXPECT_EQ(view.suggestedBottom->bottomIndex, 165);
}

} // namespace
} // namespace tarvell::view

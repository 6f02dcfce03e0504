#include "plot/AnalysisHistory.h"
#include "plot/SuggestBottom.h"
#include "plot/ViewLogic.h"

#include "gen/Analysis.h"
#include "gen/PostSignal.h"
#include "postsim/PostRecord.h"
#include "postsim/PostSim.h"
#include "support/SuggestRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

namespace tarvell::plot {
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
    bool everyChannel = true; // else a channel may stay silent, but never be wrong
};

// Posts across the range the suggestion serves; their seeds are the tests' own.
TEST(SuggestBottom, GeneratedPostsWithinATenthOfAMetre) {
    const std::vector<PostCase> cases{
        {2.2, 0.8, 5100, 1.0, 5.0, 10, 1024, 10000, 201},  // the generator's default post
        {1.5, 0.4, 5300, 0.5, 3.0, 5, 512, 10000, 202},    // shortest, soft soil, 512 samples
        {6.0, 1.0, 4700, 2.5, 15.0, 10, 1024, 10000, 203}, // longest in stiff soil, noisy
        // Noisier still: the echo stands 9 or 10 times above the noise, so weak that a channel
        // that does not find it itself stays silent.
        {6.0, 1.0, 4700, 2.5, 30.0, 10, 1024, 10000, 203, false},
        {4.0, 1.5, 5100, 1.5, 10.0, 8, 512, 3000, 204},   // a strong filter delays every pulse
        {3.0, 0.45, 5500, 2.0, 40.0, 6, 1024, 6000, 205}, // deep in stiff soil, very noisy
        {4.5, 1.5, 4600, 1.0, 8.0, 5, 512, 10000, 206},   // the echo near the record's end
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
            if (!c.everyChannel && !fromOnset) {
                continue;
            }
            ASSERT_TRUE(fromOnset);
            EXPECT_NEAR(fromOnset->totalLength, c.length, 0.10);
            EXPECT_GE(fromOnset->confidence, kSuggestThreshold);
            EXPECT_LE(fromOnset->confidence, 1.0f);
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
// `noise`: the deviation of white noise added to it; `echoAt`: where the echo begins.
std::unique_ptr<data::FileData> TwoPulses(double echoGain, std::int32_t count = 1024,
                                          double noise = 0.0, int echoAt = 160) {
    auto record = std::make_unique<data::FileData>();
    record->sampleCount = count;
    record->sampleInterval = 10;
    record->waveSpeed = 5000;
    const auto pulse = [](int k, int at) {
        return k >= at && k <= at + 10 ? std::sin(std::numbers::pi * (k - at) / 10.0) : 0.0;
    };
    gen::Random random(3);
    for (int k = 0; k < count; ++k) {
        const double v = 1000.0 * pulse(k, 40) + echoGain * 1000.0 * pulse(k, echoAt) +
                         noise * random.Gaussian();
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
    // A fiftieth of the blow stands 9 times above noise of 5: alone, not enough.
    EXPECT_FALSE(SuggestBottom(*TwoPulses(0.02, 1024, 5.0), 0, 0, 40)) << "a weak echo alone";
    EXPECT_TRUE(SuggestBottom(*TwoPulses(0.1, 1024, 5.0), 0, 0, 40)) << "five times as strong";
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

// A record's three views, with the display state they read; `view` is channel 0's.
struct ThreeViews {
    DisplayState display;
    ViewSet views;
    MyViewState view;

    ThreeViews() : views{&view, &second_, &third_} {
        display.m_bFileLoaded = 1;
        second_.channelIndex = 1;
        third_.channelIndex = 2;
    }
    ThreeViews(const ThreeViews&) = delete;
    ThreeViews& operator=(const ThreeViews&) = delete;

private:
    MyViewState second_;
    MyViewState third_;
};

// The view keeps the suggestion for its top as shown, worked out again whenever the top, the
// filter or a restored analysis changes what it rests on; placed only when adopted, and then
// as the menu places a bottom.
TEST(SuggestedBottomOfAView, FollowsTheTopAndIsAdoptedLikeAPlacedBottom) {
    auto record = TwoPulses(0.4);
    record->exposedLengthHint = 1.0f;
    record->topIndex[0] = 40;
    ThreeViews three;
    DisplayState& display = three.display;
    const ViewSet& views = three.views;
    MyViewState& view = three.view;
    const ViewContext ctx{*record, display, 0, 0};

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
    ASSERT_TRUE(view.suggestedBottom) << "cleared: from the impact";
    EXPECT_EQ(view.suggestedBottom->topIndex, ImpactPeakIndex(*record, view.displaySamples));
    RestoreSnapshot(withTop, views, *record);
    ASSERT_TRUE(view.suggestedBottom) << "the clear undone";
    EXPECT_EQ(view.suggestedBottom->bottomIndex, 165);
}

// Without a top the view suggests from the impact peak, and adopting the suggestion places the
// top there with the bottom: one change, so one history step takes both back.
TEST(SuggestedBottomOfAView, WithoutATopAdoptionPlacesTopAndBottomAsOneStep) {
    struct Case {
        std::int32_t samples, top, bottom, exposed;
    };
    // The impact peaks at sample 45, its echo 120 samples later; 1.0 m is 40 samples.
    for (const Case c : {Case{1024, 45, 165, 85}, Case{512, 90, 330, 170}}) {
        SCOPED_TRACE(c.samples);
        auto record = TwoPulses(0.4, c.samples);
        record->exposedLengthHint = 1.0f;
        record->channelFilter = {0, 0, 0};
        ThreeViews three;
        DisplayState& display = three.display;
        const ViewSet& views = three.views;
        MyViewState& view = three.view;
        const ViewContext ctx{*record, display, 0, 0};
        MyViewState& second = *views[1];
        for (MyViewState* v : views) {
            LoadViewFromRecord(*v, *record, display);
        }
        ASSERT_TRUE(view.suggestedBottom) << "from the impact";
        EXPECT_EQ(view.suggestedBottom->topIndex, c.top);
        EXPECT_EQ(view.suggestedBottom->bottomIndex, c.bottom);
        EXPECT_FALSE(second.suggestedBottom) << "a silent channel";

        AnalysisHistory history;
        history.Reset(TakeSnapshot(views, *record));
        display.displayMode = ID_MENU_LIST;
        EXPECT_FALSE(AdoptSuggestedBottom(view, ctx)) << "spectrum mode";
        display.displayMode = ID_MENU_DRAW;
        EXPECT_FALSE(AdoptSuggestedBottom(second, ctx)) << "nothing suggested";
        ASSERT_TRUE(AdoptSuggestedBottom(view, ctx));
        EXPECT_EQ(view.topSet, 1);
        EXPECT_EQ(view.topIndex, c.top);
        EXPECT_EQ(view.bottomSet, 1);
        EXPECT_EQ(view.bottomIndex, c.bottom);
        EXPECT_EQ(view.exposedIndex, c.exposed);
        EXPECT_FALSE(view.peakMarks.empty()) << "as a top placed by hand";
        ASSERT_TRUE(view.suggestedBottom);
        EXPECT_EQ(view.suggestedBottom->topIndex, c.top) << "now from the placed top";
        RefreshReadouts(view, *record);
        EXPECT_FLOAT_EQ(view.totalLength, 3.0f);

        ASSERT_TRUE(history.Commit(TakeSnapshot(views, *record)));
        const auto before = history.Undo();
        ASSERT_TRUE(before);
        EXPECT_FALSE(history.CanUndo()) << "one step";
        RestoreSnapshot(*before, views, *record);
        EXPECT_EQ(view.topSet, 0);
        EXPECT_EQ(view.bottomSet, 0);
        EXPECT_EQ(view.exposedSet, 0);
        EXPECT_TRUE(view.peakMarks.empty());
        ASSERT_TRUE(view.suggestedBottom) << "from the impact again";
        EXPECT_EQ(view.suggestedBottom->topIndex, c.top);
    }
}

} // namespace
} // namespace tarvell::plot

namespace tarvell::plot {
namespace {

// A record of the lumped-mass model's post, its three blows on the three channels, unfiltered.
std::unique_ptr<data::FileData> Record(const postsim::PostTest& test) {
    auto record = postsim::MakeRecord(test);
    record->channelFilter.fill(0);
    return record;
}

enum class Outcome { Within, None };

struct PhysicalCase {
    const char* what;
    double speed, length, shaftDamping, toeDamping;
    int interval, samples;
    double ring, drift; // of the blow's amplitude
    std::optional<postsim::SectionChange> section;
    Outcome outcome;
};

postsim::PostTest Simulate(const PhysicalCase& c, std::uint64_t seed) {
    postsim::Post post;
    post.seed = seed;
    post.material = c.speed >= 4800 ? postsim::Material::Steel : postsim::Material::Concrete;
    post.waveSpeed = c.speed;
    post.length = c.length;
    post.exposed = 0.8;
    post.shaftDamping = c.shaftDamping;
    post.shaftSpringHz = 150.0;
    post.toeDamping = c.toeDamping;
    post.toeSpring = 0.1;
    post.section = c.section;
    post.intervalUs = c.interval;
    post.sampleCount = c.samples;
    auto blows = postsim::DrawBlows(post);
    for (auto& b : blows) {
        b.noiseMv = 0.004 * b.amplitude;
        b.ringShare = c.ring;
        b.ringHz = 15000.0;
        b.driftShare = c.drift;
    }
    return postsim::Simulate(post, blows, false);
}

// Posts of the lumped-mass model, one per class the suggestion has to serve, each with what it
// must give on all three channels: the length within ±0.10 m, or no suggestion at all.
TEST(SuggestBottom, PhysicalModelPostsGiveTheToeOrNothing) {
    const postsim::SectionChange reduced{1.2, 0.3, 0.5};
    const std::vector<PhysicalCase> cases{
        {"light shaft resistance, steel, 10 us, 512",
         5000,
         2.5,
         0.2,
         0.2,
         10,
         512,
         0,
         0,
         {},
         Outcome::Within},
        {"medium shaft resistance, steel, 5 us, 1024",
         5100,
         4.0,
         0.8,
         0.3,
         5,
         1024,
         0,
         0,
         {},
         Outcome::Within},
        {"concrete, 8 us, 1024", 3900, 3.0, 0.4, 0.2, 8, 1024, 0, 0, {}, Outcome::Within},
        {"heavy shaft resistance, long concrete",
         4200,
         5.5,
         1.5,
         0.2,
         10,
         1024,
         0,
         0,
         {},
         Outcome::Within},
        {"soil that swallows the toe echo", 5000, 3.0, 4.0, 0.8, 8, 1024, 0, 0, {}, Outcome::None},
        {"reduced section above the toe", 5000, 3.5, 0.3, 0.2, 8, 1024, 0, 0, reduced,
         Outcome::Within},
        {"ringing sensor, short post", 5000, 2.0, 0.3, 0.2, 5, 512, 0.15, 0, {}, Outcome::Within},
        {"drifting baseline", 4000, 2.8, 0.3, 0.2, 10, 512, 0, 0.2, {}, Outcome::Within},
    };
    std::uint64_t seed = 40;
    for (const PhysicalCase& c : cases) {
        const auto test = Simulate(c, ++seed);
        auto record = Record(test);
        for (std::int32_t ch = 0; ch < data::kChannels; ++ch) {
            SCOPED_TRACE(::testing::Message() << c.what << ", channel " << ch);
            const auto s = SuggestForChannel(*record, ch).bottom;
            if (c.outcome == Outcome::None) {
                EXPECT_FALSE(s) << (s ? s->totalLength : 0.0f);
                continue;
            }
            ASSERT_TRUE(s);
            EXPECT_NEAR(s->totalLength, c.length, 0.10);
            EXPECT_GE(s->confidence, kSuggestThreshold);
            EXPECT_EQ(s->channelsCompared, 3);
        }
    }
}

// Reduced stretches above the toe echo with the toe's sign before it: the suggestion is the toe
// or nothing, never the stretch, and with the toe's echo clear it is the toe.
TEST(SuggestBottom, ReducedSectionAboveTheToeIsNotTheToe) {
    struct SectionCase {
        postsim::SectionChange section;
        double shaftDamping;
        bool toeExpected;
    };
    const std::vector<SectionCase> cases{
        {{1.2, 0.3, 0.5}, 0.3, true},   // a corroded stretch, the toe clear
        {{2.0, 0.05, 0.6}, 0.3, true},  // a weld, short
        {{0.9, 0.5, 0.45}, 1.5, false}, // a holed stretch in heavy soil
        {{2.4, 0.2, 0.5}, 2.5, false},  // deep, the toe nearly swallowed
    };
    std::uint64_t seed = 60;
    for (const SectionCase& c : cases) {
        const PhysicalCase post{"", 5000, 3.5,       c.shaftDamping, 0.2, 8, 1024,
                                0,  0,    c.section, Outcome::Within};
        auto record = Record(Simulate(post, ++seed));
        int toes = 0;
        for (std::int32_t ch = 0; ch < data::kChannels; ++ch) {
            SCOPED_TRACE(::testing::Message()
                         << "stretch at " << c.section.depth << " m, channel " << ch);
            const auto s = SuggestForChannel(*record, ch).bottom;
            if (s) {
                EXPECT_NEAR(s->totalLength, 3.5, 0.10) << "the stretch at " << c.section.depth;
                ++toes;
            }
        }
        if (c.toeExpected) {
            EXPECT_EQ(toes, 3) << "stretch at " << c.section.depth;
        }
    }
}

// The confidence adds up the evidence: the other channels finding the same echo raise it, a
// channel finding another echo lowers it (below the threshold here), a second echo at twice the
// delay counts.
TEST(SuggestBottom, ConfidenceFollowsTheOtherChannels) {
    const auto alone = TwoPulses(0.3, 1024, 5.0);
    const auto single = SuggestBottom(*alone, 0, 0, 40);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->channelsCompared, 1);
    EXPECT_EQ(single->channelsAgreeing, 1);
    EXPECT_FALSE(single->secondEcho);

    auto three = TwoPulses(0.3, 1024, 5.0);
    three->rawSamples[1] = three->rawSamples[0];
    three->rawSamples[2] = three->rawSamples[0];
    const auto agreed = SuggestBottom(*three, 0, 0, 40);
    ASSERT_TRUE(agreed);
    EXPECT_EQ(agreed->channelsAgreeing, 3);
    EXPECT_GT(agreed->confidence, single->confidence);

    // Channels 1 and 2 echo from a post 1 m longer.
    auto other = TwoPulses(0.3, 1024, 5.0);
    const auto longer = TwoPulses(0.3, 1024, 5.0, 200);
    other->rawSamples[1] = longer->rawSamples[0];
    other->rawSamples[2] = longer->rawSamples[0];
    EXPECT_FALSE(SuggestBottom(*other, 0, 0, 40)) << "two channels against one";

    // The second echo at twice the delay.
    auto twice = TwoPulses(0.3, 1024, 5.0);
    for (std::size_t k = 150; k < 190; ++k) {
        twice->rawSamples[0][k + 120] = static_cast<std::int16_t>(twice->rawSamples[0][k + 120] +
                                                                  0.3 * twice->rawSamples[0][k]);
    }
    const auto withSecond = SuggestBottom(*twice, 0, 0, 40);
    ASSERT_TRUE(withSecond);
    EXPECT_TRUE(withSecond->secondEcho);
    EXPECT_EQ(withSecond->bottomIndex, 160);
    EXPECT_GT(withSecond->confidence, single->confidence);
}

// Records of hostile shape: the blow on the first sample, with no lead-in (taking its echo out
// again never ended), and a late trigger whose toe echo falls on the last delay matched (read
// past the match). Every channel, at the filters and from the tops a view offers, returns (the
// test's timeout and the sanitizers guard the two faults) and suggests a bottom inside the
// record or nothing.
TEST(SuggestBottom, HostileRecordsReturnWithABottomInsideTheRecord) {
    for (const test::NamedSuggestRecord& r : test::SuggestRecords()) {
        SCOPED_TRACE(r.name);
        auto record = std::make_unique<data::FileData>();
        ASSERT_TRUE(data::ParsePt(r.file.Build(), *record).ok());
        const std::int32_t end = SampleCount(*record) * ArrowStep(*record);
        for (std::int32_t ch = 0; ch < data::kChannels; ++ch) {
            const ChannelSuggestion own = SuggestForChannel(*record, ch);
            for (const std::int32_t filterHz : {0, 3000, 10000}) {
                for (const std::int32_t top : {0, own.topIndex, end / 2, end - 1}) {
                    const auto s = SuggestBottom(*record, ch, filterHz, top);
                    if (s) {
                        EXPECT_GT(s->bottomIndex, top);
                        EXPECT_LT(s->bottomIndex, end);
                        EXPECT_GE(s->confidence, kSuggestThreshold);
                    }
                }
            }
        }
    }
}

// A free toe's echo comes back to a free top up to twice as high as the blow: the impact is the
// first pulse at least half as high as the largest, not the largest.
TEST(SuggestBottom, ImpactIsTheFirstHighPulse) {
    const auto record = TwoPulses(1.8);
    record->channelFilter[0] = 0;
    EXPECT_EQ(ImpactPeakIndex(*record, record->rawSamples[0]), 45);
    const ChannelSuggestion s = SuggestForChannel(*record, 0);
    EXPECT_EQ(s.topIndex, 45);
    ASSERT_TRUE(s.bottom);
    EXPECT_EQ(s.bottom->bottomIndex, 165);
}

// Candidates are distinct echoes: none stands as close to another as the channels must agree
// (0.08 m), so no line or label is drawn twice.
TEST(SuggestBottom, CandidatesAreDistinctEchoes) {
    int withSeveral = 0;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        const auto record = Record(postsim::Simulate(seed));
        const double apart = std::max(2.0, SamplesForLength(*record, 0.08)) * ArrowStep(*record);
        for (std::int32_t c = 0; c < data::kChannels; ++c) {
            const ChannelSuggestion s = SuggestForChannel(*record, c);
            withSeveral += s.candidates.size() > 1 ? 1 : 0;
            for (std::size_t i = 0; i < s.candidates.size(); ++i)
                for (std::size_t j = 0; j < i; ++j)
                    EXPECT_GT(std::abs(s.candidates[i].bottomIndex - s.candidates[j].bottomIndex),
                              apart)
                        << "seed " << seed << " channel " << c;
        }
    }
    EXPECT_GT(withSeveral, 0);
}

} // namespace
} // namespace tarvell::plot

/*
 * Turns clicks, drags, keys and menu choices into changes of a view's state: the cursor, the top,
 * exposed and bottom markers, the zoom, amplitude and filter, and the figures read from them.
 * LoadViewFromRecord fills a view from a record; later edits work on that view and largely leave
 * the record alone. mouseIndex holds the last pointed position, PlaceCursor copies it to the
 * cursor, and the Place functions turn the cursor into a marker. Positions are display indices,
 * which run two to a sample in a 512-sample record, so SampleAt must convert them before they
 * index samples. Whatever changes displaySamples or the top must be followed by RefreshSuggestion,
 * as the suggested bottoms are derived from both.
 */
#include "plot/ViewLogic.h"

#include "dsp/Filter.h"
#include "dsp/Spectrum.h"
#include "dsp/Truncate.h"
#include "plot/SuggestBottom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>

namespace tarvell::plot {

namespace {

constexpr std::int32_t kAmplitudeStep = 100;
constexpr std::int32_t kAmplitudeMin = 200; // Up stops once the full scale is at or below this
constexpr std::int32_t kAmplitudeMax = 10000;
constexpr int kPeakGap = 10; // after a peak the search skips this many samples

// Clamping lets the result index the record's per-channel arrays whatever the view holds: -1 gives
// channel 0, and a number past the end gives the last channel.
std::int32_t ChannelSlot(std::int32_t channel) {
    return std::clamp<std::int32_t>(channel, 0, data::kChannels - 1);
}

void SetZoomOfAll(const ViewSet& views, float zoom) {
    for (MyViewState* v : views) {
        if (v != nullptr) {
            v->zoom = zoom;
        }
    }
}

// mouseIndex is left alone on purpose: the Place functions remove the cursor first and then take
// the marker's position from mouseIndex.
void RemoveCursor(MyViewState& view) {
    view.cursorIndex = -1;
    view.cursorSet = 0;
}

// Placing the bottom also places an unplaced exposed marker at its default position, where it
// fits between top and bottom.
void PlaceDefaultExposed(MyViewState& view, const data::FileData& record) {
    // An exposed marker that is already placed is never moved here, so placing the bottom again
    // keeps it.
    if (view.exposedSet == 0 && DefaultExposedFits(record, view.topIndex, view.bottomIndex)) {
        if (const auto exposed = DefaultExposedIndex(record, view.topIndex)) {
            view.exposedIndex = *exposed;
            view.exposedSet = 1;
        }
    }
}

// Cut-off, amplitude and filtered samples as the record holds them for the view's channel.
void RestoreChannel(MyViewState& view, const data::FileData& record) {
    const std::int32_t c = ChannelSlot(view.channelIndex);
    // SetFilter also stores the cut-off in filterHz and refreshes the suggestion. The next line
    // must therefore come after it, to show a negative cut-off as 0.
    SetFilter(view, record, record.channelFilter[c]);
    view.filterHz = record.channelFilter[c] > 0 ? record.channelFilter[c] : 0;
    view.amplitudeFullScale = record.channelAmplitude[c];
}

} // namespace

// The count comes from the record and may be any number; clamped to the storage size, it can bound
// loops and copies over the sample arrays.
std::int32_t SampleCount(const data::FileData& record) {
    return std::clamp<std::int32_t>(record.sampleCount, 0, data::kSamplesInFile);
}

bool IsHalfSampled(const data::FileData& record) {
    return record.sampleCount == 512;
}

// In a 512-sample record indices 100 and 101 both give sample 50. The division truncates toward
// zero, so -1 gives sample 0 there; test an index for being negative before converting it.
std::int32_t SampleAt(const data::FileData& record, std::int32_t displayIndex) {
    return IsHalfSampled(record) ? displayIndex / 2 : displayIndex;
}

std::int32_t ArrowStep(const data::FileData& record) {
    return IsHalfSampled(record) ? 2 : 1;
}

std::int32_t TruncToInt(double value) {
    return dsp::TruncateToInt32(value);
}

std::int32_t TimeAt(const data::FileData& record, std::int32_t displayIndex) {
    // The product is formed in 64 bits because two 32-bit factors can exceed 32 bits. With the
    // interval in microseconds, sample 100 at an interval of 20 lies at 2000.
    const std::int64_t t = static_cast<std::int64_t>(SampleAt(record, displayIndex)) *
                           static_cast<std::int64_t>(record.sampleInterval);
    return static_cast<std::int32_t>(t);
}

// An index outside the samples reads as 0 instead of failing, which covers the -1 of a removed
// cursor and markers that came from a file.
float AmplitudeAt(const MyViewState& view, const data::FileData& record,
                  std::int32_t displayIndex) {
    const std::int32_t s = SampleAt(record, displayIndex);
    if (s < 0 || s >= SampleCount(record) || s >= kDisplaySlots) {
        return 0.0f;
    }
    return static_cast<float>(view.displaySamples[static_cast<std::size_t>(s)]);
}

// The counterpart of PlaceDefaultExposed: true when both ends are placed and a default position
// exists, yet it was not used because it does not fit between them.
bool DefaultExposedLeftOut(const MyViewState& view, const data::FileData& record) {
    return view.topSet != 0 && view.bottomSet != 0 && view.exposedSet == 0 &&
           DefaultExposedIndex(record, view.topIndex).has_value() &&
           !DefaultExposedFits(record, view.topIndex, view.bottomIndex);
}

// A placed exposed marker wins over the default position. The result is also empty when the top is
// placed but the record gives no default.
std::optional<std::int32_t> GroundLineIndex(const MyViewState& view, const data::FileData& record) {
    if (view.topSet == 0) {
        return std::nullopt;
    }
    if (view.exposedSet != 0) {
        return view.exposedIndex;
    }
    return DefaultExposedIndex(record, view.topIndex);
}

std::optional<SaveProblem> SaveRefusal(const MyViewState& view, const data::FileData& record) {
    if (view.topSet == 0 || view.bottomSet == 0) {
        return SaveProblem::NoTopOrBottom;
    }
    // The top stands above the ground, so a bottom at or above it is above the ground too.
    const auto ground = GroundLineIndex(view, record);
    // Equality is refused as well: with the top at 100 and the ground at 180, a bottom at 180 is
    // refused and one at 181 passes. Without a ground line only the top is compared.
    if (view.bottomIndex <= view.topIndex || (ground && view.bottomIndex <= *ground)) {
        return SaveProblem::BottomNotBelowGround;
    }
    return std::nullopt;
}

std::int32_t MouseIndexFromX(int x, float zoom) {
    // Written as a negation so that a NaN zoom is caught along with zero and negative ones; the
    // pixel then serves as the index.
    if (!(zoom > 0.0f)) {
        return x;
    }
    // The fraction is dropped, so at zoom 2 pixels 100 and 101 both give index 50, and XFromIndex
    // leads back to 100.
    return TruncToInt(static_cast<float>(x) / zoom);
}

int XFromIndex(std::int32_t index, float zoom) {
    return TruncToInt(static_cast<float>(index) * zoom);
}

void RefreshReadouts(MyViewState& view, const data::FileData& record) {
    if (view.topSet != 0 && view.bottomSet != 0) {
        // The lengths need both ends, so with either missing the stored values stay as they were.
        // The embedded depth is the difference of the two lengths above it and must be computed
        // after them.
        view.totalLength = LengthBetween(record, view.topIndex, view.bottomIndex);
        view.exposedLength = LengthBetween(record, view.topIndex, view.exposedIndex);
        view.embeddedDepth = view.totalLength - view.exposedLength;
        view.topTime = TimeAt(record, view.topIndex);
        view.bottomTime = TimeAt(record, view.bottomIndex);
    }
    if (view.cursorSet != 0) {
        view.cursorLength = LengthBetween(record, view.topIndex, view.cursorIndex);
    }
}

// The cursor's length is not updated here, because it also depends on the top; RefreshReadouts
// computes it.
void UpdateCursorReadouts(MyViewState& view, const data::FileData& record) {
    view.cursorTime = TimeAt(record, view.cursorIndex);
    view.cursorAmplitude = AmplitudeAt(view, record, view.cursorIndex);
}

void PlaceCursor(MyViewState& view, const ViewContext& ctx) {
    if (ctx.display.m_bFileLoaded != 0) {
        // Without a loaded file the cursor counts as set but keeps its old index, which may be -1.
        // ButtonUp checks for that before it reads the cursor.
        view.cursorIndex = view.mouseIndex;
    }
    view.cursorSet = 1;
}

void ButtonUp(MyViewState& view, const ViewContext& ctx, int x) {
    // A sample of a 512-sample record spans two indices; clicks land on its even one.
    if (IsHalfSampled(ctx.record) && x % 2 != 0) {
        ++x;
    }
    view.mouseIndex = MouseIndexFromX(x, view.zoom);
    // The click is remembered in mouseIndex even when this view is not the selected one, but only
    // the selected view gets the cursor.
    if (ctx.selectedView == view.channelIndex) {
        PlaceCursor(view, ctx);
    }
    if (view.cursorIndex >= 0) {
        UpdateCursorReadouts(view, ctx.record);
    }
}

// The pointer may be over one channel while another is selected: the index is worked out at the
// zoom of the view under the pointer and the cursor is placed in the selected view. Returns the
// channel whose cursor moved, or -1 when none did.
int Drag(const ViewSet& views, int channel, const ViewContext& ctx, int x) {
    if (channel < 0 || channel >= data::kChannels || views[channel] == nullptr) {
        return -1;
    }
    MyViewState& self = *views[channel];
    self.mouseIndex = MouseIndexFromX(x, self.zoom);
    const int selected = ctx.selectedView;
    if (selected < 0 || selected >= data::kChannels || views[selected] == nullptr) {
        return -1;
    }
    MyViewState& target = *views[selected];
    target.mouseIndex = self.mouseIndex;
    PlaceCursor(target, ctx);
    UpdateCursorReadouts(target, ctx.record);
    return selected;
}

// Steps go from mouseIndex, not from the cursor, so the arrows carry on from a marker just placed.
// Index 0 is never reached: in a 512-sample record a step left from 2 is refused.
bool ArrowLeft(MyViewState& view, const ViewContext& ctx) {
    const std::int32_t next = view.mouseIndex - ArrowStep(ctx.record);
    if (next < 1) {
        return false;
    }
    view.mouseIndex = next;
    PlaceCursor(view, ctx);
    UpdateCursorReadouts(view, ctx.record);
    return true;
}

bool ArrowRight(MyViewState& view, const ViewContext& ctx, int clientWidth) {
    const std::int32_t next = view.mouseIndex + ArrowStep(ctx.record);
    // The limit applies to the index itself: in a window 800 wide the last position allowed is
    // 798. A refused step changes nothing.
    if (next > clientWidth - 2) {
        return false;
    }
    view.mouseIndex = next;
    PlaceCursor(view, ctx);
    UpdateCursorReadouts(view, ctx.record);
    return true;
}

namespace {

// Moves the cursor to display index `index` when it is one the arrow keys allow.
bool MoveCursorTo(MyViewState& view, const ViewContext& ctx, std::int32_t index, int clientWidth) {
    if (index < 1 || index > clientWidth - 2) {
        return false;
    }
    // mouseIndex has to be set first, since PlaceCursor takes the position from it and the
    // readouts then follow the cursor.
    view.mouseIndex = index;
    PlaceCursor(view, ctx);
    UpdateCursorReadouts(view, ctx.record);
    return true;
}

} // namespace

bool CursorHome(MyViewState& view, const ViewContext& ctx, int clientWidth) {
    if (SampleCount(ctx.record) < 2) {
        return false;
    }
    // Home is sample 1, not sample 0, because marker index 0 stands for a marker that is not
    // placed. Hence the need for two samples.
    return MoveCursorTo(view, ctx, ArrowStep(ctx.record), clientWidth);
}

bool CursorEnd(MyViewState& view, const ViewContext& ctx, int clientWidth) {
    const std::int32_t step = ArrowStep(ctx.record);
    const std::int32_t last = (SampleCount(ctx.record) - 1) * step;
    // The end is the nearest of three limits: the last sample, the last index visible at this
    // zoom, and the arrows' own limit.
    const std::int32_t shown =
        std::min(MouseIndexFromX(clientWidth - 2, view.zoom), clientWidth - 2);
    const std::int32_t index = std::min(last, shown);
    // Rounds down to a whole sample. For 512 samples, zoom 1 and a width of 801, the last sample
    // is at 1022 and the limit is 799, which becomes 798.
    return MoveCursorTo(view, ctx, index - index % step, clientWidth);
}

bool ArrowFar(MyViewState& view, const ViewContext& ctx, int direction, int clientWidth) {
    const std::int32_t step = ArrowStep(ctx.record);
    const std::int32_t first = step;
    const std::int32_t last = std::max(clientWidth - 2, 0) / step * step;
    if (last < first) {
        return false;
    }
    const std::int32_t far = step * kFarStepSamples;
    // A jump past either end stops at that end instead of being refused. Once there, the index no
    // longer differs from mouseIndex and the result is false.
    const std::int32_t index =
        std::clamp(view.mouseIndex + (direction < 0 ? -far : far), first, last);
    return index != view.mouseIndex && MoveCursorTo(view, ctx, index, clientWidth);
}

// Finds the positions JumpToEcho stops at, in three steps: a threshold from the noise and the
// largest swing, a spacing from the width of the largest pulse, then the local extremes of either
// sign that pass both.
std::vector<std::int32_t> EchoIndices(const MyViewState& view, const data::FileData& record) {
    const std::int32_t n = SampleCount(record);
    std::vector<std::int32_t> echoes;
    // A second difference takes three neighbouring samples; with fewer the median below would have
    // nothing to read.
    if (n < 3) {
        return echoes;
    }
    const auto at = [&view](std::int32_t i) {
        return static_cast<float>(view.displaySamples[static_cast<std::size_t>(i)]);
    };
    // The noise from the second differences: the slow swing of the post and the echoes, few and
    // smooth, hardly change their median. 1.4826 / sqrt(6) turns the median absolute second
    // difference of white noise into its standard deviation.
    std::vector<float> curvature;
    curvature.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 1; i < n - 1; ++i) {
        curvature.push_back(std::abs(at(i + 1) - 2.0f * at(i) + at(i - 1)));
    }
    const auto mid = curvature.begin() + static_cast<std::ptrdiff_t>(curvature.size() / 2);
    // This reorders the differences, which is harmless as only their median is used. For an even
    // count it is the upper of the two middle values.
    std::nth_element(curvature.begin(), mid, curvature.end());
    // A median of 10 gives a noise of about 6.05. The floor of one count keeps a flat or very
    // quiet trace from having a noise of zero.
    const float noise = std::max(*mid * 1.4826f / std::sqrt(6.0f), 1.0f);
    // Ripples of the blow itself (a sensor ring, the lobes of a filtered pulse) are no echoes
    // worth a stop: an echo also stands kEchoOfLargest of the trace's largest swing.
    std::int32_t largestAt = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        // Swings are measured from the first sample, so a constant offset does not count as
        // height. Of equal swings the first is kept.
        if (std::abs(at(i) - at(0)) > std::abs(at(largestAt) - at(0))) {
            largestAt = i;
        }
    }
    const float largestSwing = std::abs(at(largestAt) - at(0));
    const float threshold = std::max(kEchoOverNoise * noise, kEchoOfLargest * largestSwing);
    // Echoes are as wide as the blow's pulse, a ring is quicker: one stop a pulse width.
    std::int32_t halfWidth = 0;
    // Widens until the trace is at half the swing or less on both sides, or an end is reached. If
    // the left side is down after 3 samples and the right after 5, halfWidth is 5 and the gap at
    // least 10.
    while (largestAt - halfWidth > 0 && largestAt + halfWidth < n - 1 &&
           (std::abs(at(largestAt - halfWidth) - at(0)) > 0.5f * largestSwing ||
            std::abs(at(largestAt + halfWidth) - at(0)) > 0.5f * largestSwing)) {
        ++halfWidth;
    }
    const std::int32_t gap = std::max(kEchoGap, 2 * halfWidth);
    const std::int32_t scale = IsHalfSampled(record) ? 2 : 1;
    for (std::int32_t i = 1; i < n - 1; ++i) {
        // Its height over the level on both sides, which follows a slow swing.
        const float level =
            0.5f * (at(std::max(i - 2 * gap, 0)) + at(std::min(i + 2 * gap, n - 1)));
        // With 100 on the left, 300 on the right and 900 here, the level is 200 and the height
        // 700. A dip gives a negative height and is judged by its size.
        const float v = at(i) - level;
        if (std::abs(v) < threshold) {
            continue;
        }
        // The largest of its sign in the window; of equal ones the first.
        bool largest = true;
        const std::int32_t from = std::max(i - gap, 0);
        const std::int32_t to = std::min(i + gap, n - 1);
        for (std::int32_t j = from; j <= to && largest; ++j) {
            // w is how far sample j exceeds this one in the direction of the echo. Earlier samples
            // must be strictly smaller while later ones may be equal, so a flat peak yields
            // exactly one stop.
            const float w = v > 0 ? at(j) - at(i) : at(i) - at(j);
            largest = j == i || (j < i ? w < 0.0f : w <= 0.0f);
        }
        if (largest) {
            // Stored as display indices in ascending order, which the binary searches in
            // JumpToEcho depend on.
            echoes.push_back(i * scale);
        }
    }
    return echoes;
}

bool JumpToEcho(MyViewState& view, const ViewContext& ctx, int direction, int clientWidth) {
    const std::vector<std::int32_t> echoes = EchoIndices(view, ctx.record);
    const std::int32_t from = view.mouseIndex;
    // Both searches are strict, so a jump from an echo leaves it: with echoes at 120, 300 and 450,
    // going from 300 leads to 120 or 450. An echo beyond the window's limit is refused by
    // MoveCursorTo.
    if (direction < 0) {
        const auto before = std::lower_bound(echoes.begin(), echoes.end(), from);
        return before != echoes.begin() && MoveCursorTo(view, ctx, *std::prev(before), clientWidth);
    }
    const auto after = std::upper_bound(echoes.begin(), echoes.end(), from);
    return after != echoes.end() && MoveCursorTo(view, ctx, *after, clientWidth);
}

bool OffersContextMenu(const ViewContext& ctx) {
    return ctx.display.displayMode == ID_MENU_DRAW;
}

bool AmplitudeUp(MyViewState& view) {
    // The limit is tested before the step, so a value off the grid can pass it once: 250 still
    // becomes 150, and then it stops. AmplitudeDown does the same at its upper limit.
    if (view.amplitudeFullScale <= kAmplitudeMin) {
        return false;
    }
    view.amplitudeFullScale -= kAmplitudeStep;
    return true;
}

bool AmplitudeDown(MyViewState& view) {
    if (view.amplitudeFullScale >= kAmplitudeMax) {
        return false;
    }
    view.amplitudeFullScale += kAmplitudeStep;
    return true;
}

bool PlaceTop(MyViewState& view, const ViewContext& ctx) {
    if (view.cursorSet != 0) {
        RemoveCursor(view);
        view.topIndex = view.mouseIndex;
        view.topSet = 1;
    }
    // Peak marks and suggestion are both measured from the top, so they are rebuilt after it has
    // moved. Without a cursor they are rebuilt for the top as it stands.
    RebuildPeakMarks(view, ctx.record);
    RefreshSuggestion(view, ctx.record);
    return true;
}

bool PlaceExposed(MyViewState& view, const ViewContext& /*ctx*/) {
    // The exposed marker is accepted only once both ends are placed; until then the cursor stays
    // where it is.
    if (view.topSet == 0 || view.bottomSet == 0) {
        return false;
    }
    if (view.cursorSet != 0) {
        RemoveCursor(view);
        view.exposedIndex = view.mouseIndex;
        view.exposedSet = 1;
    }
    return true;
}

bool PlaceBottom(MyViewState& view, const ViewContext& ctx) {
    if (view.topSet == 0) {
        return false;
    }
    if (view.cursorSet != 0) {
        RemoveCursor(view);
        view.bottomIndex = view.mouseIndex;
        view.bottomSet = 1;
    }
    PlaceDefaultExposed(view, ctx.record);
    return true;
}

bool CanAdoptSuggestion(const MyViewState& view, const ViewContext& ctx) {
    return ctx.display.displayMode == ID_MENU_DRAW && view.suggestedBottom.has_value();
}

bool AdoptSuggestedBottom(MyViewState& view, const ViewContext& ctx) {
    if (!CanAdoptSuggestion(view, ctx)) {
        return false;
    }
    // A copy is needed, because RefreshSuggestion below resets suggestedBottom and goes back to
    // the first candidate. The copy keeps the one picked with ChooseSuggestion.
    const BottomSuggestion suggestion = *view.suggestedBottom;
    // With no top placed, the suggestion was measured from the impact, so that position becomes
    // the top and the adopted length holds.
    if (view.topSet == 0) {
        view.topIndex = suggestion.topIndex;
        view.topSet = 1;
        RebuildPeakMarks(view, ctx.record);
        RefreshSuggestion(view, ctx.record);
    }
    view.bottomIndex = suggestion.bottomIndex;
    view.bottomSet = 1;
    // The arrows and the jumps go on from the bottom, as after placing it at the cursor.
    view.mouseIndex = suggestion.bottomIndex;
    PlaceDefaultExposed(view, ctx.record);
    return true;
}

void RefreshSuggestion(MyViewState& view, const data::FileData& record) {
    // Old results go first, so that a top or filter without a suggestion does not keep showing the
    // previous one.
    view.suggestedBottom.reset();
    view.suggestedBottoms.clear();
    view.suggestionChoice = 0;
    const auto impact = ImpactPeakIndex(record, view.displaySamples);
    if (view.topSet != 0) {
        view.suggestedBottoms = SuggestBottoms(record, view.displaySamples, view.topIndex);
    } else if (impact && *impact >= 1) {
        view.suggestedBottoms = SuggestBottoms(record, view.displaySamples, *impact);
    }
    if (!view.suggestedBottoms.empty()) {
        view.suggestedBottom = view.suggestedBottoms.front();
    }
    // The suggestion measures the toe echo against the impact, wherever the top stands.
    if (view.suggestedBottom) {
        view.suggestionSilence = SuggestionSilence::None;
    } else if (!impact) {
        // The reasons are tried in order, from no impact at all, through no usable top, to an echo
        // that is not clear. In a 512-sample record a top at 1024 is sample 512, just past the
        // end, and gives NoTop.
        view.suggestionSilence = SuggestionSilence::NoImpact;
    } else if (view.topSet == 0 ? *impact < 1
                                : SampleAt(record, view.topIndex) >= SampleCount(record)) {
        view.suggestionSilence = SuggestionSilence::NoTop;
    } else {
        view.suggestionSilence = SuggestionSilence::NoClearToeEcho;
    }
}

bool ChooseSuggestion(MyViewState& view, std::int32_t step) {
    const auto count = static_cast<std::int32_t>(view.suggestedBottoms.size());
    if (count < 2) {
        return false;
    }
    // The remainder of a negative number is negative in C++, so the count is added before the
    // second one: from choice 0 a step of -1 among 3 gives -1, then 2.
    view.suggestionChoice = ((view.suggestionChoice + step) % count + count) % count;
    view.suggestedBottom = view.suggestedBottoms[static_cast<std::size_t>(view.suggestionChoice)];
    return true;
}

// Marks the peaks after the top that have the sign of the trace at the top; a top sample of zero
// is treated like a negative one.
void RebuildPeakMarks(MyViewState& view, const data::FileData& record) {
    view.peakMarks.clear();
    const std::int32_t n = SampleCount(record);
    const auto& d = view.displaySamples;
    const std::int32_t top = SampleAt(record, view.topIndex);
    if (top >= n - 1) {
        return; // nothing after the top, which may come from a file as any number
    }
    const bool positive = top >= 0 && d[static_cast<std::size_t>(top)] > 0;
    const std::int32_t scale = IsHalfSampled(record) ? 2 : 1;
    // The sample is widened to int before its absolute value is taken, so -32768 does not
    // overflow.
    const auto at = [&d](std::int32_t k) { return std::abs(d[static_cast<std::size_t>(k)]); };
    // Starting at 1 at the earliest and ending before the last sample keeps both neighbours inside
    // the array, even for a negative top.
    for (std::int32_t i = std::max(top + 1, 1); i < n - 1; ++i) {
        const std::int16_t v = d[static_cast<std::size_t>(i)];
        const bool sameSign = positive ? v > 0 : v < 0;
        if (at(i) >= at(i - 1) && at(i) >= at(i + 1) && sameSign) {
            view.peakMarks.push_back(i * scale);
            // The loop's own increment comes on top: after a peak at sample 50 the search resumes
            // at 61.
            i = std::min(i + kPeakGap, n - 1);
        }
    }
}

void Clear(MyViewState& view, const ViewContext& ctx) {
    // Markers are removed only in drawing mode; amplitude, filter and zoom are restored in every
    // mode.
    if (ctx.display.displayMode == ID_MENU_DRAW) {
        if (view.cursorIndex > 0) {
            RemoveCursor(view);
        }
        if (view.topIndex > 0) {
            view.topIndex = 0;
            view.topSet = 0;
        }
        if (view.exposedIndex > 0) {
            view.exposedIndex = 0;
            view.exposedSet = 0;
        }
        if (view.bottomIndex > 0) {
            view.bottomIndex = 0;
            view.bottomSet = 0;
        }
        // The readouts are zeroed only when both ends are gone, since lengths and times describe
        // the pair.
        if (view.topSet == 0 && view.bottomSet == 0) {
            view.topTime = 0;
            view.bottomTime = 0;
            view.cursorTime = 0;
            view.cursorAmplitude = 0.0f;
            view.cursorLength = 0.0f;
            view.totalLength = 0.0f;
            view.exposedLength = 0.0f;
            view.embeddedDepth = 0.0f;
        }
    }
    // This must follow the removal of the markers: it refreshes the suggestion, which is measured
    // from the top if one is still set and otherwise from the impact.
    RestoreChannel(view, ctx.record);
    view.zoom = 1.0f;
}

void SetAmplitude(MyViewState& view, std::int32_t fullScale) {
    view.amplitudeFullScale = fullScale;
}

// Only the record changes here. Lengths already stored in a view stay as they are until
// RefreshReadouts computes them again.
void SetWaveSpeed(data::FileData& record, std::int32_t waveSpeed) {
    record.waveSpeed = waveSpeed;
}

void SetFilter(MyViewState& view, const data::FileData& record, std::int32_t cutoffHz) {
    view.filterHz = cutoffHz;
    std::array<std::int16_t, dsp::kWorkSamples> work{};
    // Filtering starts from the record and not from displaySamples, so cut-offs tried one after
    // another do not add up. The record's own saved cut-off is not changed.
    dsp::FilterChannelToBuffer(record, ChannelSlot(view.channelIndex), cutoffHz, work);
    std::copy(work.begin(), work.end(), view.displaySamples.begin());
    RefreshSuggestion(view, record);
}

bool CompressTime(DisplayState& display, const ViewSet& views) {
    if (display.zoomStep <= 0) {
        return false;
    }
    // The step is bounded as well as lowered, so one beyond the table lands on its last entry.
    // ExpandTime likewise brings a negative step to 0.
    display.zoomStep = std::min<std::int32_t>(display.zoomStep - 1, kZoomTable.size() - 1);
    SetZoomOfAll(views, kZoomTable[static_cast<std::size_t>(display.zoomStep)]);
    return true;
}

bool ExpandTime(DisplayState& display, const ViewSet& views) {
    const auto last = static_cast<std::int32_t>(kZoomTable.size()) - 1;
    if (display.zoomStep >= last) {
        return false;
    }
    display.zoomStep = std::max<std::int32_t>(display.zoomStep + 1, 0);
    SetZoomOfAll(views, kZoomTable[static_cast<std::size_t>(display.zoomStep)]);
    return true;
}

void LoadViewFromRecord(MyViewState& view, data::FileData& record, DisplayState& display) {
    const std::int32_t c = ChannelSlot(view.channelIndex);
    const std::int32_t n = SampleCount(record);
    const auto cs = static_cast<std::size_t>(c);

    // Only the record's own samples are shown; what lies beyond them stays zero.
    auto& raw = record.rawSamples[cs];
    auto& filtered = record.filteredSamples[cs];
    // The filtered trace is written into the record itself, and the view's two buffers are then
    // copied from it.
    dsp::FilterOrCopy(raw, filtered, record.channelFilter[cs], n, record.sampleInterval);
    view.displaySamples.fill(0);
    view.spectrumBuffer.fill(0);
    std::copy_n(filtered.begin(), n, view.displaySamples.begin());
    std::copy_n(filtered.begin(), n, view.spectrumBuffer.begin());

    if (n > 0) {
        const dsp::SpectrumPair pair =
            dsp::ComputeSpectrum(view.spectrumBuffer, n, static_cast<float>(record.sampleInterval));
        // The display state is shared, so it holds the values of the view loaded last, while each
        // view also keeps its own.
        display.spectrumPeakHz = pair.peakHz;
        display.spectrumResolutionHz = pair.resolutionHz;
        view.spectrumPeakHz = pair.peakHz;
        view.spectrumResolutionHz = pair.resolutionHz;
    }

    view.amplitudeFullScale = record.channelAmplitude[cs];
    view.filterHz = record.channelFilter[cs];
    view.topIndex = record.topIndex[cs];
    view.exposedIndex = record.exposedIndex[cs];
    view.bottomIndex = record.bottomIndex[cs];
    view.topTime = record.topTime[cs];
    view.bottomTime = record.bottomTime[cs];
    view.totalLength = record.totalLength[cs];
    view.exposedLength = record.exposedLength[cs];
    view.embeddedDepth = record.embeddedDepth[cs];
    // A saved index below 1 means the marker was not placed; the flags are derived from the
    // indices and not read from the record.
    view.topSet = view.topIndex >= 1 ? 1 : 0;
    view.exposedSet = view.exposedIndex >= 1 ? 1 : 0;
    view.bottomSet = view.bottomIndex >= 1 ? 1 : 0;
    view.penWidth = (record.analysedFlag == 1 && record.selectedChannel == c) ? 2 : 1;

    // Nothing shown may still come from the previous record: the cursor readouts are read again
    // at the kept cursor position, and the peak marks follow this record's own top marker.
    if (view.cursorSet != 0 && view.cursorIndex >= 0) {
        UpdateCursorReadouts(view, record);
        view.cursorLength = LengthBetween(record, view.topIndex, view.cursorIndex);
    } else {
        view.cursorSet = 0; // a cursor set before any record was loaded has no position
        view.cursorTime = 0;
        view.cursorAmplitude = 0.0f;
        view.cursorLength = 0.0f;
    }
    if (view.topSet != 0) {
        RebuildPeakMarks(view, record);
    } else {
        view.peakMarks.clear();
    }
    // This comes last because it reads the new samples and the new top, and it replaces
    // suggestions that belonged to the previous record.
    RefreshSuggestion(view, record);
}

bool IsUsualWaveSpeed(std::int32_t waveSpeed) {
    return waveSpeed >= kUsualWaveSpeedMin && waveSpeed <= kUsualWaveSpeedMax;
}

std::optional<std::int32_t> CalibratedWaveSpeed(const data::FileData& record, std::int32_t topIndex,
                                                std::int32_t bottomIndex, double metres) {
    const std::int32_t from = SampleAt(record, topIndex);
    const std::int32_t to = SampleAt(record, bottomIndex);
    const double seconds = (static_cast<double>(to) - static_cast<double>(from)) *
                           static_cast<double>(record.sampleInterval) * 1e-6;
    // Rejects a zero or NaN length, a bottom at or above the top, and a zero interval, so the
    // division below has a positive divisor.
    if (!(metres > 0.0) || !(seconds > 0.0))
        return std::nullopt;
    // The factor 2 is for the pulse's way down and back. From sample 100 to 300 at 10 microseconds
    // is 0.002 s, so 4 m gives 8 / 0.002 = 4000 m/s.
    const double start = std::round(2.0 * metres / seconds);
    // The view's length truncates to the millimetre in single precision: of the speeds next to
    // the formula's, keep the one whose length comes closest (the formula's on a tie).
    std::optional<std::int32_t> best;
    double bestError = std::numeric_limits<double>::infinity();
    for (const double v : {start, start - 1.0, start + 1.0, start - 2.0, start + 2.0}) {
        // The range is checked before the cast, as converting a double that does not fit an int32
        // is undefined. If no speed fits, the result stays empty.
        if (v < 1.0 || v > std::numeric_limits<std::int32_t>::max())
            continue;
        const auto speed = static_cast<std::int32_t>(v);
        const double error =
            std::abs(static_cast<double>(Length(from, to, record.sampleInterval, speed)) - metres);
        // The formula's speed is tried first and another must be better by more than 1e-9, so
        // rounding noise cannot displace it.
        if (error < bestError - 1e-9) {
            best = speed;
            bestError = error;
        }
    }
    return best;
}

// The gain grows by equal factors over equal distances. From sample 100 to 300 with an end gain of
// 16, it is 1 at 100, 4 at 200 and 16 at 300, and stays 16 beyond.
float ExponentialGain(std::int32_t sample, std::int32_t startSample, std::int32_t lastSample,
                      float endGain) {
    // An empty range or an end gain that is not positive, NaN included, leaves the trace
    // unamplified.
    if (sample <= startSample || lastSample <= startSample || !(endGain > 0.0f))
        return 1.0f;
    const double share = std::min(1.0, (static_cast<double>(sample) - startSample) /
                                           (static_cast<double>(lastSample) - startSample));
    return static_cast<float>(std::pow(static_cast<double>(endGain), share));
}

} // namespace tarvell::plot

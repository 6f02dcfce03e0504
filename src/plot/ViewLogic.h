#pragma once

#include "data/FileData.h"
#include "plot/DisplayState.h"
#include "plot/Lengths.h" // the length rules, kept under their names for the views
#include "plot/MyViewState.h"

#include <cstdint>
#include <optional>
#include <vector>

// Formulas, cursor and marker rules, and the actions of a channel view, on plain state.
// Records of exactly 512 samples give every sample two display indices; times, amplitudes,
// lengths, the distance scale and the peak marks all work on the sample number (index / 2).
namespace tarvell::plot {

// Samples per channel the views use: the record's count limited to 0..1024.
std::int32_t SampleCount(const data::FileData& record);

// True for records of exactly 512 samples (two display indices per sample).
bool IsHalfSampled(const data::FileData& record);

// Sample number at a display index (index / 2, truncating, for 512-sample records).
std::int32_t SampleAt(const data::FileData& record, std::int32_t displayIndex);

// Display indices moved by one arrow key press: 2 for 512-sample records, else 1.
std::int32_t ArrowStep(const data::FileData& record);

// dsp::TruncateToInt32: toward zero, saturating at the int32 limits; NaN gives 0.
std::int32_t TruncToInt(double value);

// Microseconds at a display index.
std::int32_t TimeAt(const data::FileData& record, std::int32_t displayIndex);

// Sample value shown at a display index; 0 beyond the filled samples.
float AmplitudeAt(const MyViewState& view, const data::FileData& record, std::int32_t displayIndex);

// Top and bottom placed, no exposed marker, and the record's exposed length would have put one
// where DefaultExposedFits does not: placing the bottom left it out.
bool DefaultExposedLeftOut(const MyViewState& view, const data::FileData& record);

// The ground line of a view: its exposed marker or, unplaced, where the record's exposed length
// puts it from the top. None without a top, or without either.
std::optional<std::int32_t> GroundLineIndex(const MyViewState& view, const data::FileData& record);

// What makes a view's analysis no result to be saved as one.
enum class SaveProblem {
    NoTopOrBottom,        // top or bottom not placed
    BottomNotBelowGround, // bottom at or above the ground line (or the top): depth 0 or less
};

// The problem of saving `view` (the selected channel) as the file's analysis; none when top and
// bottom are placed and the bottom lies below the ground line.
std::optional<SaveProblem> SaveRefusal(const MyViewState& view, const data::FileData& record);

// Display index under pixel column x.
std::int32_t MouseIndexFromX(int x, float zoom);

// Pixel column of a display index.
int XFromIndex(std::int32_t index, float zoom);

// Refreshes the derived readouts as every paint does first: lengths, depth and the two times
// while top and bottom are placed, the cursor length while the cursor is placed.
void RefreshReadouts(MyViewState& view, const data::FileData& record);

// cursorTime and cursorAmplitude from cursorIndex.
void UpdateCursorReadouts(MyViewState& view, const data::FileData& record);

// Places the cursor at mouseIndex (only once a record is loaded; cursorSet in any case).
void PlaceCursor(MyViewState& view, const ViewContext& ctx);

// Left button released at x. The caller repaints this view.
void ButtonUp(MyViewState& view, const ViewContext& ctx, int x);

// Mouse moved to x with the left button held, in view `channel`. The cursor that moves is that
// of the selected view. Returns the channel of the view to repaint, or -1.
int Drag(const ViewSet& views, int channel, const ViewContext& ctx, int x);

// Arrow keys; clientWidth bounds the right move. Return whether the cursor moved; the caller
// repaints the view either way.
bool ArrowLeft(MyViewState& view, const ViewContext& ctx);
bool ArrowRight(MyViewState& view, const ViewContext& ctx, int clientWidth);

// Home and End: the cursor on the first and the last sample the arrow keys can reach, on their
// grid (even display indices for 512-sample records). The first is sample 1: index 0 means an
// unplaced marker. The last is the record's last sample or, when the record runs past the view,
// the last one shown left of pixel column clientWidth - 2 (and, as for the right arrow, never
// past index clientWidth - 2). Return whether the cursor moved.
bool CursorHome(MyViewState& view, const ViewContext& ctx, int clientWidth);
bool CursorEnd(MyViewState& view, const ViewContext& ctx, int clientWidth);

// Shift+arrows: the cursor moved by 10 samples (20 display steps on 512-sample records), within
// the bounds of the arrows. Returns whether it moved.
constexpr std::int32_t kFarStepSamples = 10;
bool ArrowFar(MyViewState& view, const ViewContext& ctx, int direction, int clientWidth);

// The echoes of the shown trace, as display indices in increasing order: local extremes of
// either sign that stand at least kEchoOverNoise times the trace's noise off its level and are
// the largest of their sign within kEchoGap samples either side. Level and noise are the median
// and the scaled median absolute deviation of the samples, so the echoes themselves, being few,
// do not raise the noise.
constexpr float kEchoOverNoise = 8.0f;
constexpr float kEchoOfLargest = 0.04f;
constexpr std::int32_t kEchoGap = 8;
std::vector<std::int32_t> EchoIndices(const MyViewState& view, const data::FileData& record);

// Ctrl+arrows: the cursor on the previous (direction < 0) or next echo from where it stands,
// within the bounds of the arrows. Returns whether it moved.
bool JumpToEcho(MyViewState& view, const ViewContext& ctx, int direction, int clientWidth);

// The context menu and the marker keys (T, W, D) act in time mode only.
bool OffersContextMenu(const ViewContext& ctx);

// Up: grows the trace (full scale - 100 while above 200). Down: + 100 while below 10000.
// Return whether the full scale changed; the caller repaints either way.
bool AmplitudeUp(MyViewState& view);
bool AmplitudeDown(MyViewState& view);

// Context-menu marker commands at mouseIndex. Top needs the cursor to move the marker and
// always rebuilds the peak marks; bottom needs the top; exposed needs top and bottom.
// Placing the bottom also places an unplaced exposed marker at its default position where
// DefaultExposedFits. Return whether the command applied (a precondition failing is ignored
// silently); the caller repaints the view in every case.
bool PlaceTop(MyViewState& view, const ViewContext& ctx);
bool PlaceExposed(MyViewState& view, const ViewContext& ctx);
bool PlaceBottom(MyViewState& view, const ViewContext& ctx);

// Whether key A and "采用建议桩底" apply: time mode and a suggestion.
bool CanAdoptSuggestion(const MyViewState& view, const ViewContext& ctx);

// Key A or "采用建议桩底": the bottom at the suggested one, with an unplaced exposed marker at
// its default position as PlaceBottom does (where it fits). Without a top the suggested top (the
// impact the suggestion is measured from) is placed too, with its peak marks, so that one action
// and one undo step cover both. The arrow keys and the jumps then go on from the bottom
// (mouseIndex), as after PlaceBottom. Needs CanAdoptSuggestion; returns whether it applied. The
// caller repaints the view.
bool AdoptSuggestedBottom(MyViewState& view, const ViewContext& ctx);

// Tab (step 1) and Shift+Tab (-1): the next or previous candidate bottom, round the list, is
// shown and taken by key A. Returns whether there was another to choose.
bool ChooseSuggestion(MyViewState& view, std::int32_t step);

// Works out suggestedBottom (and, without one, suggestionSilence) again from the samples as shown:
// from the top marker, or without one from the impact peak (which must lie on a display index a top
// can take, 1 or more). PlaceTop, SetFilter, Clear and LoadViewFromRecord call it; after a wave
// speed change the caller does, for every view.
void RefreshSuggestion(MyViewState& view, const data::FileData& record);

// Same-polarity magnitude peaks after the top marker, at least 11 samples apart.
void RebuildPeakMarks(MyViewState& view, const data::FileData& record);

// Clear command (Space): in time mode removes cursor and markers; in both modes restores the
// record's filter and amplitude and the view's zoom 1.0. The caller repaints the view.
void Clear(MyViewState& view, const ViewContext& ctx);

// Values handed over by the parameter dialogs (the caller repaints the view).
void SetAmplitude(MyViewState& view, std::int32_t fullScale);
void SetWaveSpeed(data::FileData& record, std::int32_t waveSpeed);
void SetFilter(MyViewState& view, const data::FileData& record, std::int32_t cutoffHz);

// Wave speeds of steel and concrete posts lie within these; a calibrated speed outside them is
// more likely a wrong length or wrong markers, so it is confirmed before it is taken.
constexpr std::int32_t kUsualWaveSpeedMin = 2500;
constexpr std::int32_t kUsualWaveSpeedMax = 6500;
bool IsUsualWaveSpeed(std::int32_t waveSpeed);

// The wave speed that makes the view's total length from `topIndex` to `bottomIndex` (display
// indices) equal `metres` as closely as an integer m/s allows, starting from
// V = round(2 L / ((Tb - TO) 1e-6)). None when the bottom is not after the top, the length is
// not positive, or no speed in range gives it.
std::optional<std::int32_t> CalibratedWaveSpeed(const data::FileData& record, std::int32_t topIndex,
                                                std::int32_t bottomIndex, double metres);

// Gain of the exponential amplification at `sample`: 1 up to `startSample`, growing
// exponentially to `endGain` at `lastSample`.
float ExponentialGain(std::int32_t sample, std::int32_t startSample, std::int32_t lastSample,
                      float endGain);

// Zoom steps for all three views; the caller repaints the container, also when nothing
// changed. Return whether the step changed.
bool CompressTime(DisplayState& display, const ViewSet& views);
bool ExpandTime(DisplayState& display, const ViewSet& views);

// Prepares a view for a freshly loaded record: filters the channel into the record's
// filteredSamples and the view, computes its spectrum (the pair goes to `display`), copies
// amplitude, filter, markers and results, and sets the pen width. The cursor position,
// mouseIndex and zoom are kept; the cursor readouts are worked out again from this record (all
// 0 without a placed cursor) and the peak marks rebuilt from its top marker (none without one).
// The caller sizes the layers.
void LoadViewFromRecord(MyViewState& view, data::FileData& record, DisplayState& display);

} // namespace tarvell::plot

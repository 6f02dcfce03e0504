#pragma once

#include "data/FileData.h"
#include "view/MyViewState.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace tarvell::view {

// The analysis of one channel view as the save writes it: markers, filter, amplitude and the
// results.
struct ViewAnalysis {
    std::int32_t topIndex = 0;
    std::int32_t exposedIndex = 0;
    std::int32_t bottomIndex = 0;
    std::int32_t topSet = 0;
    std::int32_t exposedSet = 0;
    std::int32_t bottomSet = 0;
    std::int32_t filterHz = 0;
    std::int32_t amplitudeFullScale = kDefaultAmplitude;
    // Worked out while top and bottom are placed; otherwise as a load or a clear left them,
    // which an undo that takes a marker away has to put back.
    float totalLength = 0.0f;
    float exposedLength = 0.0f;
    float embeddedDepth = 0.0f;
    std::int32_t topTime = 0;
    std::int32_t bottomTime = 0;
    // The lengths compare by their bits: a NaN read from a file is no change.
    bool operator==(const ViewAnalysis& other) const;
};

// What one undo step puts back: the three views' analysis and the wave speed.
struct AnalysisSnapshot {
    std::array<ViewAnalysis, data::kChannels> views{};
    std::int32_t waveSpeed = 0;
    bool operator==(const AnalysisSnapshot&) const = default;
};

AnalysisSnapshot TakeSnapshot(const ViewSet& views, const data::FileData& record);

// Puts a snapshot back into the views and the record: markers, amplitude, wave speed, and the
// filter with the display samples filtered again; readouts, peak marks and the suggested
// bottom follow.
void RestoreSnapshot(const AnalysisSnapshot& snapshot, const ViewSet& views,
                     data::FileData& record);

// Undo and redo of the open file's analysis, and whether it differs from what was loaded or
// last saved.
class AnalysisHistory {
public:
    static constexpr std::size_t kDepth = 200; // steps kept; the oldest go first

    // A file was loaded: its analysis is the one state, and the saved one.
    void Reset(const AnalysisSnapshot& loaded);
    // After a command: a new step when the analysis changed (the redo steps are dropped).
    // Returns whether a step was added.
    bool Commit(const AnalysisSnapshot& now);
    std::optional<AnalysisSnapshot> Undo();
    std::optional<AnalysisSnapshot> Redo();
    bool CanUndo() const { return current_ > 0; }
    bool CanRedo() const { return current_ + 1 < steps_.size(); }
    // The current state was saved: it is no longer a change, and it is not undone by a save.
    void MarkSaved();
    bool Modified() const;

private:
    std::deque<AnalysisSnapshot> steps_{AnalysisSnapshot{}};
    std::size_t current_ = 0;
    AnalysisSnapshot saved_;
};

} // namespace tarvell::view

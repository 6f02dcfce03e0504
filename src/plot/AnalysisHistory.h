#pragma once

#include "data/FileData.h"
#include "data/PtWriters.h"
#include "plot/MyViewState.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace tarvell::plot {

// The analysis of a view as the next paint and the save work it out.
data::ChannelAnalysis TakeAnalysis(const MyViewState& view, const data::FileData& record);

// What one undo step puts back: the three views' analysis and the wave speed.
struct AnalysisSnapshot {
    std::array<data::ChannelAnalysis, data::kChannels> views{};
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

} // namespace tarvell::plot

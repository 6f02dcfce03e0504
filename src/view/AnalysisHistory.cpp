/*
 * Turns the analysis of all channel views into comparable snapshots, puts them back, and keeps
 * them in a linear undo list. TakeSnapshot supplies the states for Reset and Commit; a state
 * handed out by Undo or Redo takes effect once the caller passes it to RestoreSnapshot. steps_
 * starts with one state and keeps at least one, and current_ marks the one in force, so it is
 * indexed without a check.
 */
#include "view/AnalysisHistory.h"

#include "view/ViewLogic.h"

#include <bit>

namespace tarvell::view {

// Comparing bits also means that 0.0f and -0.0f count as different lengths.
bool ViewAnalysis::operator==(const ViewAnalysis& other) const {
    const auto bits = [](const ViewAnalysis& a) {
        return std::array{std::bit_cast<std::uint32_t>(a.totalLength),
                          std::bit_cast<std::uint32_t>(a.exposedLength),
                          std::bit_cast<std::uint32_t>(a.embeddedDepth)};
    };
    return topIndex == other.topIndex && exposedIndex == other.exposedIndex &&
           bottomIndex == other.bottomIndex && topSet == other.topSet &&
           exposedSet == other.exposedSet && bottomSet == other.bottomSet &&
           filterHz == other.filterHz && amplitudeFullScale == other.amplitudeFullScale &&
           topTime == other.topTime && bottomTime == other.bottomTime && bits(*this) == bits(other);
}

AnalysisSnapshot TakeSnapshot(const ViewSet& views, const data::FileData& record) {
    AnalysisSnapshot s;
    for (std::size_t c = 0; c < views.size(); ++c) {
        // The results as the next paint and the save work them out.
        MyViewState v = *views[c];
        // v is a copy, so taking a snapshot leaves the view's own readouts as they were.
        RefreshReadouts(v, record);
        // The values follow the declaration order of ViewAnalysis. Neighbours share a type, so a
        // swapped pair would still compile.
        s.views[c] = {v.topIndex,    v.exposedIndex,  v.bottomIndex,   v.topSet,
                      v.exposedSet,  v.bottomSet,     v.filterHz,      v.amplitudeFullScale,
                      v.totalLength, v.exposedLength, v.embeddedDepth, v.topTime,
                      v.bottomTime};
    }
    s.waveSpeed = record.waveSpeed;
    return s;
}

void RestoreSnapshot(const AnalysisSnapshot& snapshot, const ViewSet& views,
                     data::FileData& record) {
    // Comes before the loop because the refreshes in it take the record and must see the restored
    // speed.
    SetWaveSpeed(record, snapshot.waveSpeed);
    for (std::size_t c = 0; c < views.size(); ++c) {
        MyViewState& v = *views[c];
        const ViewAnalysis& a = snapshot.views[c];
        if (v.filterHz != a.filterHz)
            SetFilter(v, record, a.filterHz);
        SetAmplitude(v, a.amplitudeFullScale);
        v.topIndex = a.topIndex;
        v.exposedIndex = a.exposedIndex;
        v.bottomIndex = a.bottomIndex;
        v.topSet = a.topSet;
        v.exposedSet = a.exposedSet;
        v.bottomSet = a.bottomSet;
        v.totalLength = a.totalLength;
        v.exposedLength = a.exposedLength;
        v.embeddedDepth = a.embeddedDepth;
        v.topTime = a.topTime;
        v.bottomTime = a.bottomTime;
        RefreshReadouts(v, record);
        if (v.topSet != 0)
            RebuildPeakMarks(v, record);
        else
            v.peakMarks.clear();
        RefreshSuggestion(v, record);
    }
}

void AnalysisHistory::Reset(const AnalysisSnapshot& loaded) {
    steps_.assign(1, loaded);
    current_ = 0;
    saved_ = loaded;
}

bool AnalysisHistory::Commit(const AnalysisSnapshot& now) {
    if (steps_[current_] == now)
        return false;
    // With five states and current_ at 2, states 3 and 4 go, the new one becomes state 3 and
    // current_ follows it.
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(current_) + 1, steps_.end());
    steps_.push_back(now);
    // kDepth counts the current state too: the 201st push drops the oldest and leaves current_ at
    // 199, so 199 undos are possible.
    if (steps_.size() > kDepth)
        steps_.pop_front();
    current_ = steps_.size() - 1;
    return true;
}

std::optional<AnalysisSnapshot> AnalysisHistory::Undo() {
    if (!CanUndo())
        return std::nullopt;
    return steps_[--current_];
}

std::optional<AnalysisSnapshot> AnalysisHistory::Redo() {
    if (!CanRedo())
        return std::nullopt;
    return steps_[++current_];
}

void AnalysisHistory::MarkSaved() {
    // A copy rather than an index, so it outlives dropped steps, and undoing back to an equal
    // state clears Modified().
    saved_ = steps_[current_];
}

bool AnalysisHistory::Modified() const {
    return steps_[current_] != saved_;
}

} // namespace tarvell::view

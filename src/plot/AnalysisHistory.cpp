/*
 * Copies the views' analysis and the wave speed into one value, writes such a value back, and
 * keeps a bounded row of them for undo and redo. The history touches no view: Undo and Redo only
 * move current_ and return a snapshot, which takes effect once passed to RestoreSnapshot. steps_
 * holds at least one entry, so steps_[current_] is valid.
 */
#include "plot/AnalysisHistory.h"

#include "plot/ViewLogic.h"

namespace tarvell::plot {

data::ChannelAnalysis TakeAnalysis(const MyViewState& view, const data::FileData& record) {
    // The lengths as the next paint shows them, also in views not painted since the wave speed
    // changed.
    MyViewState v = view;
    RefreshReadouts(v, record);
    // Positional: the order must match ChannelAnalysis.
    return {v.topIndex,      v.exposedIndex, v.bottomIndex,        v.topSet,      v.exposedSet,
            v.bottomSet,     v.filterHz,     v.amplitudeFullScale, v.totalLength, v.exposedLength,
            v.embeddedDepth, v.topTime,      v.bottomTime};
}

AnalysisSnapshot TakeSnapshot(const ViewSet& views, const data::FileData& record) {
    AnalysisSnapshot s;
    for (std::size_t c = 0; c < views.size(); ++c)
        s.views[c] = TakeAnalysis(*views[c], record);
    s.waveSpeed = record.waveSpeed;
    return s;
}

void RestoreSnapshot(const AnalysisSnapshot& snapshot, const ViewSet& views,
                     data::FileData& record) {
    // Before the loop, because the lengths and suggestions worked out there depend on the record's
    // wave speed.
    SetWaveSpeed(record, snapshot.waveSpeed);
    for (std::size_t c = 0; c < views.size(); ++c) {
        MyViewState& v = *views[c];
        const data::ChannelAnalysis& a = snapshot.views[c];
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
    // Returning before the erase keeps the redo steps when a command changed nothing.
    if (steps_[current_] == now)
        return false;
    // With five steps and current_ at 2, steps 3 and 4 go and the new one becomes 3.
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(current_) + 1, steps_.end());
    steps_.push_back(now);
    // One step is added per call, so dropping one is enough: 201 become 200 and current_ is 199.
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
    // A copy rather than an index, so it outlives its step being dropped from steps_.
    saved_ = steps_[current_];
}

bool AnalysisHistory::Modified() const {
    return steps_[current_] != saved_;
}

} // namespace tarvell::plot

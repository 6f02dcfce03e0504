#include "view/AnalysisHistory.h"

#include "view/ViewLogic.h"

#include <bit>
#include <cmath>
#include <limits>

namespace tarvell::view {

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
        RefreshReadouts(v, record);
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
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(current_) + 1, steps_.end());
    steps_.push_back(now);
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
    saved_ = steps_[current_];
}

bool AnalysisHistory::Modified() const {
    return steps_[current_] != saved_;
}

std::optional<std::int32_t> CalibratedWaveSpeed(const data::FileData& record, std::int32_t topIndex,
                                                std::int32_t bottomIndex, double metres) {
    const std::int32_t from = SampleAt(record, topIndex);
    const std::int32_t to = SampleAt(record, bottomIndex);
    const double seconds = (static_cast<double>(to) - static_cast<double>(from)) *
                           static_cast<double>(record.sampleInterval) * 1e-6;
    if (!(metres > 0.0) || !(seconds > 0.0))
        return std::nullopt;
    const double start = std::round(2.0 * metres / seconds);
    // The view's length truncates to the millimetre in single precision: of the speeds next to
    // the formula's, keep the one whose length comes closest (the formula's on a tie).
    std::optional<std::int32_t> best;
    double bestError = std::numeric_limits<double>::infinity();
    for (const double v : {start, start - 1.0, start + 1.0, start - 2.0, start + 2.0}) {
        if (v < 1.0 || v > std::numeric_limits<std::int32_t>::max())
            continue;
        const auto speed = static_cast<std::int32_t>(v);
        const double error =
            std::abs(static_cast<double>(Length(from, to, record.sampleInterval, speed)) - metres);
        if (error < bestError - 1e-9) {
            best = speed;
            bestError = error;
        }
    }
    return best;
}

float ExponentialGain(std::int32_t sample, std::int32_t startSample, std::int32_t lastSample,
                      float endGain) {
    if (sample <= startSample || lastSample <= startSample || !(endGain > 0.0f))
        return 1.0f;
    const double share = std::min(1.0, (static_cast<double>(sample) - startSample) /
                                           (static_cast<double>(lastSample) - startSample));
    return static_cast<float>(std::pow(static_cast<double>(endGain), share));
}

} // namespace tarvell::view

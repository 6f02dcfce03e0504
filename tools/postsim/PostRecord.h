#pragma once

#include "data/FileData.h"
#include "postsim/PostSim.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace tarvell::postsim {

// The test as the instrument's file holds it: the three channels at the post's true wave
// speed, no markers, the record's default filter.
inline std::unique_ptr<data::FileData> MakeRecord(const PostTest& test) {
    auto record = std::make_unique<data::FileData>();
    record->sampleCount = test.post.sampleCount;
    record->sampleInterval = test.post.intervalUs;
    record->waveSpeed = static_cast<std::int32_t>(std::lround(test.post.waveSpeed));
    for (std::size_t c = 0; c < test.channels.size(); ++c) {
        const auto& samples = test.channels[c].samples;
        std::copy(samples.begin(), samples.end(), record->rawSamples[c].begin());
    }
    return record;
}

} // namespace tarvell::postsim

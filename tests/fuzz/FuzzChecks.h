#pragma once

#include "data/FileData.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tarvell::fuzz {

// Stops the run, which libFuzzer reports as a finding, when an invariant breaks.
inline void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Equal records, with floats compared by their bits (a file may hold NaNs).
inline bool SameRecord(const data::FileData& a, const data::FileData& b) {
    auto x = std::make_unique<data::FileData>(a);
    auto y = std::make_unique<data::FileData>(b);
    bool floatsEqual =
        std::memcmp(&x->exposedLengthHint, &y->exposedLengthHint, sizeof(float)) == 0;
    x->exposedLengthHint = y->exposedLengthHint = 0.0f;
    for (auto member : {&data::FileData::totalLength, &data::FileData::exposedLength,
                        &data::FileData::embeddedDepth}) {
        floatsEqual = floatsEqual && std::memcmp(&((*x).*member), &((*y).*member),
                                                 sizeof(float) * data::kChannels) == 0;
        (*x).*member = (*y).*member = {};
    }
    return floatsEqual && *x == *y;
}

} // namespace tarvell::fuzz

#pragma once

#include "data/FileData.h"

namespace tarvell::report {

// The channel a report, picture or summary shows for a record. A save made before any view was
// clicked stores -1, so a channel outside 0..2 falls back to the first one with top and bottom
// markers, else channel 0; nothing ever indexes the record with the stored value unchecked.
inline int ReportChannel(const data::FileData& record) {
    if (record.selectedChannel >= 0 && record.selectedChannel < data::kChannels)
        return record.selectedChannel;
    for (int c = 0; c < data::kChannels; ++c) {
        const auto i = static_cast<std::size_t>(c);
        if (record.topIndex[i] > 0 && record.bottomIndex[i] > 0)
            return c;
    }
    return 0;
}

} // namespace tarvell::report

#pragma once

#include "data/FileData.h"

#include <ostream>

namespace tarvell::data {

// Readable failure messages for records in GoogleTest.
inline void PrintTo(const ReportInfo& info, std::ostream* os) {
    *os << '{' << info.title << '|' << info.project << '|' << info.postNo << '|' << info.testTime
        << '|' << info.unit << '|' << info.inspector << '}';
}

} // namespace tarvell::data

#pragma once

#include "data/Result.h"
#include "export/SummaryRows.h"

#include <span>
#include <string>

namespace tarvell::exports {

// Writes the summary sheet as an .xlsx file at `path`, replacing an existing file whole; on
// failure the old file is untouched. The error's detail starts with the path.
data::Status WriteXlsxWorkbook(const std::string& path, std::span<const SummaryRow> rows);

} // namespace tarvell::exports

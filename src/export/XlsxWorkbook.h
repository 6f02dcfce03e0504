#pragma once

#include "data/Result.h"
#include "export/SummaryRows.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvell::exports {

// Rows under the header that an .xlsx sheet of 1,048,576 rows holds.
inline constexpr std::size_t kMaxXlsxRows = 1048575;

// The summary sheet as the bytes of an .xlsx file: a ZIP package holding the sheet, its shared
// strings, the styles (宋体 12 pt, 0.000 for the lengths) and the workbook's other parts, put
// together in memory. DoesNotFit for more rows than the sheet holds.
data::Result<std::vector<std::uint8_t>> EncodeXlsxWorkbook(std::span<const SummaryRow> rows);

// Writes the .xlsx file at `path`, replacing an existing file whole; on failure the old file is
// untouched. The error's detail starts with the path.
data::Status WriteXlsxWorkbook(const std::string& path, std::span<const SummaryRow> rows);

} // namespace tarvell::exports

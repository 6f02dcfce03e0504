#pragma once

#include "data/Result.h"
#include "export/SummaryRows.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvell::exports {

// Rows under the header that a BIFF8 sheet of 65,536 rows holds.
inline constexpr std::size_t kMaxXlsRows = 65535;

// The summary sheet as a BIFF8 "Workbook" stream: globals, then one sheet with the header row
// and one row per SummaryRow. DoesNotFit for more rows than the sheet holds.
data::Result<std::vector<std::uint8_t>> EncodeXlsStream(std::span<const SummaryRow> rows);

// The stream inside an OLE2 compound file: the bytes of an .xls file.
data::Result<std::vector<std::uint8_t>> EncodeXlsWorkbook(std::span<const SummaryRow> rows);

// Writes the .xls file at `path`, replacing an existing file whole; on failure the old file is
// untouched. The error's detail starts with the path.
data::Status WriteXlsWorkbook(const std::string& path, std::span<const SummaryRow> rows);

} // namespace tarvell::exports

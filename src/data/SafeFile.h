#pragma once

#include "Result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tarvell::data {

// Largest file the writers read whole: far more than a measurement file, and little enough
// that reading it cannot exhaust memory.
constexpr std::size_t kMaxWholeFileBytes = std::size_t{64} << 20;

// Reads a whole file of at most kMaxWholeFileBytes; CannotRead with the reason on failure.
Result<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path);

// Writes the bytes of one chunk to a descriptor; returns false (errno set) on failure.
// Replaceable so tests can make a write fail half way.
using ChunkWriter = std::function<bool(int fd, std::span<const std::uint8_t> chunk)>;

// Replaces the file at `path` with `bytes`: a temporary file in the same folder is written,
// flushed to disk and renamed over the target. On any failure the target is untouched and the
// temporary file removed (CannotCreate with the system's reason).
Status ReplaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes,
                           const ChunkWriter& writer = {});

} // namespace tarvell::data

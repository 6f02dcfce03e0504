#pragma once

#include "data/Result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvell::reportlib {

// One compressed page as the document keeps it until ColseWord: its size in pixels and where
// its PNG bytes lie in the spool.
struct SpooledPage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint64_t offset = 0;
    std::size_t size = 0;
};

// Where the compressed pages of one document wait for ColseWord: an anonymous file in the
// system's temp folder (gone with its descriptor), so a document of any length holds no page
// in memory; in memory when no such file can be made, or from the moment a write to it fails
// (a full or failing temp folder), the pages already there taken along. The file is made by
// the first Append.
class PageSpool {
public:
    PageSpool() = default;
    PageSpool(PageSpool&& other) noexcept;
    PageSpool& operator=(PageSpool&& other) noexcept;
    ~PageSpool();

    // Appends the bytes and returns where they start (CannotCreate with the reason).
    data::Result<std::uint64_t> Append(std::span<const std::uint8_t> bytes);
    // Fills `into` with the bytes from `offset` on (CannotRead with the reason).
    data::Status Read(std::uint64_t offset, std::span<std::uint8_t> into) const;

private:
    void Close();
    // Writes at `offset` of the file; false (errno set) when it cannot.
    bool WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Takes the bytes of the file into memory and closes it.
    data::Status MoveToMemory();

    int fd_ = -1;
    bool opened_ = false; // the file was tried, whatever came of it
    std::uint64_t end_ = 0;
    std::vector<std::uint8_t> memory_; // without a file
};

} // namespace tarvell::reportlib

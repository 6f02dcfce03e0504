#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tarvell::gen {

constexpr std::size_t kFileSize = 7168;

// A 7168-byte .pt image being assembled, little-endian, every byte zero to start with.
class PtImage {
public:
    void PutI32(std::size_t offset, std::int32_t value);
    void PutF32(std::size_t offset, float value);
    void PutI16(std::size_t offset, std::int16_t value);
    // Writes the bytes followed by one zero byte; returns the offset after the zero byte.
    std::size_t PutZeroTerminated(std::size_t offset, std::string_view bytes);

    std::span<const std::uint8_t> Bytes() const { return bytes_; }

private:
    void PutU32(std::size_t offset, std::uint32_t value);
    std::array<std::uint8_t, kFileSize> bytes_{};
};

} // namespace tarvell::gen

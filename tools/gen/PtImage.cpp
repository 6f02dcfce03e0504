/*
 * Assembles the file image by splitting values into bytes, lowest byte first, whatever the host's
 * own byte order. The 32-bit writers share PutU32, while 16-bit samples and strings have their own
 * bounds checks. Each check comes before the first byte is stored, so a write that throws leaves
 * the image unchanged.
 */
#include "gen/PtImage.h"

#include <bit>
#include <stdexcept>

namespace tarvell::gen {

void PtImage::PutU32(std::size_t offset, std::uint32_t value) {
    if (offset + 4 > bytes_.size()) {
        throw std::out_of_range("write past the end of the file image");
    }
    for (int i = 0; i < 4; ++i) {
        bytes_[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void PtImage::PutI32(std::size_t offset, std::int32_t value) {
    PutU32(offset, static_cast<std::uint32_t>(value));
}

void PtImage::PutF32(std::size_t offset, float value) {
    PutU32(offset, std::bit_cast<std::uint32_t>(value));
}

void PtImage::PutI16(std::size_t offset, std::int16_t value) {
    if (offset + 2 > bytes_.size()) {
        throw std::out_of_range("write past the end of the file image");
    }
    const auto bits = static_cast<std::uint16_t>(value);
    bytes_[offset] = static_cast<std::uint8_t>(bits);
    bytes_[offset + 1] = static_cast<std::uint8_t>(bits >> 8);
}

std::size_t PtImage::PutZeroTerminated(std::size_t offset, std::string_view bytes) {
    // The extra 1 is the terminator: an empty string still needs one byte and moves the offset by
    // one.
    if (offset + bytes.size() + 1 > bytes_.size()) {
        throw std::out_of_range("string runs past the end of the file image");
    }
    for (char ch : bytes) {
        bytes_[offset++] = static_cast<std::uint8_t>(ch);
    }
    bytes_[offset++] = 0;
    return offset;
}

} // namespace tarvell::gen

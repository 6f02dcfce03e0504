#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tarvell::reportlib {

// Deflate blocks (RFC 1951) of literal bytes and of matches, each block with Huffman codes made
// for its own tokens: as much of deflate as the page pictures need.

// A token: a literal byte, or MatchToken(length, distance) for a copy of `length` bytes (3 to
// 258) that begin `distance` bytes back (1 to 32768).
constexpr std::uint32_t kMatch = 1u << 31;
constexpr std::uint32_t kMaxMatchLength = 258;
constexpr std::uint32_t kMaxDistance = 32768;

constexpr std::uint32_t MatchToken(std::uint32_t length, std::uint32_t distance) {
    return kMatch | ((distance - 1) << 9) | length;
}
constexpr std::uint32_t MatchLength(std::uint32_t token) {
    return token & 0x1FF;
}
constexpr std::uint32_t MatchDistance(std::uint32_t token) {
    return ((token >> 9) & 0x7FFF) + 1;
}

// Bits into bytes, least significant first, as deflate packs them.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // At most 32 bits at a time.
    void Put(std::uint32_t value, int count) {
        bits_ |= static_cast<std::uint64_t>(value) << count_;
        count_ += count;
        if (count_ >= 32) {
            for (int i = 0; i < 4; ++i)
                out_.push_back(static_cast<std::uint8_t>(bits_ >> (8 * i)));
            bits_ >>= 32;
            count_ -= 32;
        }
    }
    // Pads to a whole byte.
    void Align() {
        for (; count_ > 0; count_ -= 8, bits_ >>= 8)
            out_.push_back(static_cast<std::uint8_t>(bits_));
        count_ = 0;
        bits_ = 0;
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint64_t bits_ = 0;
    int count_ = 0;
};

// Huffman code lengths for the symbol counts, none longer than `limit` bits. Unused symbols
// get no code; at least two symbols get one, so the code is complete as every reader wants.
std::vector<std::uint8_t> CodeLengths(std::vector<std::uint32_t> counts, int limit);

// Writes `tokens` as one block (the stream's last when `last`).
void WriteBlock(BitWriter& bits, std::span<const std::uint32_t> tokens, bool last);

// An empty stored block, which ends on a byte boundary: deflate written apart can be joined
// there (zlib's sync flush).
void WriteSyncPoint(BitWriter& bits);

// The stream's last block, empty: ends a stream made of pieces that each end at a sync point.
void WriteLastEmptyBlock(BitWriter& bits);

} // namespace tarvell::reportlib

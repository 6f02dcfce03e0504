#include "Deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <span>
#include <utility>

namespace tarvell::reportlib {
namespace {

// Deflate's symbol for a match length, and the extra bits that follow it.
struct LengthCode {
    std::uint16_t symbol = 0;
    std::uint8_t extraBits = 0;
    std::uint16_t extra = 0;
};

// Indexed by match length, 3 to 258 (RFC 1951, 3.2.5).
const std::array<LengthCode, 259>& LengthCodes() {
    static const std::array<LengthCode, 259> table = [] {
        static constexpr std::array<std::uint16_t, 29> kBase{
            3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr std::array<std::uint8_t, 29> kExtraBits{
            0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        std::array<LengthCode, 259> codes{};
        for (std::size_t code = 0; code < kBase.size(); ++code) {
            // 284 ends at 257: 258 has a symbol of its own.
            const int last = code + 1 == kBase.size() ? 258 : std::min(kBase[code + 1] - 1, 257);
            for (int length = kBase[code]; length <= last; ++length)
                codes[static_cast<std::size_t>(length)] = {
                    static_cast<std::uint16_t>(257 + code), kExtraBits[code],
                    static_cast<std::uint16_t>(length - kBase[code])};
        }
        return codes;
    }();
    return table;
}

// Deflate's symbol for a match distance, and the extra bits that follow it (RFC 1951, 3.2.5):
// two symbols for each power of two from 4 on.
LengthCode DistanceCode(std::uint32_t distance) {
    const std::uint32_t v = distance - 1;
    if (v < 4)
        return {static_cast<std::uint16_t>(v), 0, 0};
    const int top = std::bit_width(v) - 1; // 2 to 14
    const int extraBits = top - 1;
    return {static_cast<std::uint16_t>(2 * top + ((v >> extraBits) & 1)),
            static_cast<std::uint8_t>(extraBits),
            static_cast<std::uint16_t>(v & ((1u << extraBits) - 1))};
}

// The canonical codes of the lengths (RFC 1951, 3.2.2), bit-reversed: deflate sends a code's
// first bit first, and BitWriter starts at the least significant.
void CanonicalCodes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes) {
    std::array<int, 16> perLength{};
    for (std::uint8_t length : lengths)
        ++perLength[length];
    perLength[0] = 0;
    std::array<int, 16> next{};
    for (int bits = 1, code = 0; bits < 16; ++bits) {
        code = (code + perLength[static_cast<std::size_t>(bits - 1)]) << 1;
        next[static_cast<std::size_t>(bits)] = code;
    }
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        int code = next[lengths[s]]++;
        int reversed = 0;
        for (int i = 0; i < lengths[s]; ++i, code >>= 1)
            reversed = (reversed << 1) | (code & 1);
        codes[s] = static_cast<std::uint16_t>(reversed);
    }
}

// Working memory of HuffmanLengths for n symbols: n sort keys, 2n - 1 weights, parents and
// depths. A block's two codes keep theirs on the stack. A depth fits a byte: a leaf d deep
// weighs at most 1/Fibonacci(d) of the whole, and 32-bit counts end that within 60 levels.
struct HuffmanScratch {
    std::span<std::uint64_t> keys;
    std::span<std::uint64_t> weight;
    std::span<std::uint32_t> parent;
    std::span<std::uint8_t> depth;
};

template <std::size_t N> struct FixedScratch {
    std::array<std::uint64_t, N> keys;
    std::array<std::uint64_t, 2 * N> weight;
    std::array<std::uint32_t, 2 * N> parent;
    std::array<std::uint8_t, 2 * N> depth;
    HuffmanScratch View() { return {keys, weight, parent, depth}; }
};

// CodeLengths into `lengths` (as many as `counts`, all zero), with `counts` changed on the way.
void HuffmanLengths(std::span<std::uint32_t> counts, int limit, std::span<std::uint8_t> lengths,
                    const HuffmanScratch& scratch) {
    std::size_t used = 0;
    for (std::uint32_t count : counts)
        used += count > 0 ? 1 : 0;
    for (std::uint32_t& count : counts)
        if (used < 2 && count == 0) {
            count = 1;
            ++used;
        }
    for (;;) {
        // Two queues: the leaves by weight, and the inner nodes, made in order of weight. A
        // leaf's key is its weight, then its symbol: the order of (weight, symbol) pairs.
        std::size_t n = 0;
        for (std::size_t s = 0; s < counts.size(); ++s)
            if (counts[s] > 0)
                scratch.keys[n++] = (static_cast<std::uint64_t>(counts[s]) << 32) | s;
        std::sort(scratch.keys.begin(), scratch.keys.begin() + static_cast<std::ptrdiff_t>(n));
        const auto weight = scratch.weight;
        const auto parent = scratch.parent;
        const auto depth = scratch.depth;
        for (std::size_t i = 0; i < n; ++i)
            weight[i] = scratch.keys[i] >> 32;
        std::size_t nextLeaf = 0;
        std::size_t nextInner = n;
        const auto lightest = [&](std::size_t made) {
            if (nextLeaf < n && (nextInner == made || weight[nextLeaf] <= weight[nextInner]))
                return nextLeaf++;
            return nextInner++;
        };
        for (std::size_t made = n; made < 2 * n - 1; ++made) {
            const std::size_t a = lightest(made);
            const std::size_t b = lightest(made);
            weight[made] = weight[a] + weight[b];
            parent[a] = parent[b] = static_cast<std::uint32_t>(made);
        }
        // Depths from the root (the last node made) down; parents come after their children.
        depth[2 * n - 2] = 0;
        int deepest = 0;
        for (std::size_t i = 2 * n - 2; i-- > 0;) {
            depth[i] = static_cast<std::uint8_t>(depth[parent[i]] + 1);
            deepest = std::max<int>(deepest, depth[i]);
        }
        if (deepest <= limit) {
            for (std::size_t i = 0; i < n; ++i)
                lengths[scratch.keys[i] & 0xFFFFFFFF] = depth[i];
            return;
        }
        for (std::uint32_t& count : counts)
            if (count > 0)
                count = (count >> 1) | 1;
    }
}

} // namespace

std::vector<std::uint8_t> CodeLengths(std::vector<std::uint32_t> counts, int limit) {
    const std::size_t n = counts.size();
    std::vector<std::uint64_t> keys(n);
    std::vector<std::uint64_t> weight(2 * n);
    std::vector<std::uint32_t> parent(2 * n);
    std::vector<std::uint8_t> depth(2 * n);
    std::vector<std::uint8_t> lengths(n, 0);
    HuffmanLengths(counts, limit, lengths, {keys, weight, parent, depth});
    return lengths;
}

void WriteBlock(BitWriter& bits, std::span<const std::uint32_t> tokens, bool last) {
    constexpr std::size_t kSymbols = 286;
    constexpr std::size_t kDistanceSymbols = 30;
    constexpr std::uint16_t kEndOfBlock = 256;
    const auto& lengthCodes = LengthCodes();
    std::array<std::uint32_t, kSymbols> counts{};
    std::array<std::uint32_t, kDistanceSymbols> distanceCounts{};
    for (std::uint32_t token : tokens) {
        if ((token & kMatch) != 0) {
            ++counts[lengthCodes[MatchLength(token)].symbol];
            ++distanceCounts[DistanceCode(MatchDistance(token)).symbol];
        } else {
            ++counts[token];
        }
    }
    counts[kEndOfBlock] = 1;
    FixedScratch<kSymbols> scratch;
    std::array<std::uint8_t, kSymbols> lengths{};
    HuffmanLengths(counts, 15, lengths, scratch.View());
    std::array<std::uint16_t, kSymbols> codes{};
    CanonicalCodes(lengths, codes);
    // At least two distance codes, used or not, so that the code is complete.
    FixedScratch<kDistanceSymbols> distanceScratch;
    std::array<std::uint8_t, kDistanceSymbols> distanceLengths{};
    HuffmanLengths(distanceCounts, 15, distanceLengths, distanceScratch.View());
    std::array<std::uint16_t, kDistanceSymbols> distanceCodes{};
    CanonicalCodes(distanceLengths, distanceCodes);

    // The code lengths, themselves Huffman coded (without the run codes 16 to 18).
    std::size_t literalCount = lengths.size();
    while (literalCount > 257 && lengths[literalCount - 1] == 0)
        --literalCount;
    std::size_t distanceCount = distanceLengths.size();
    while (distanceCount > 1 && distanceLengths[distanceCount - 1] == 0)
        --distanceCount;
    std::array<std::uint8_t, kSymbols + kDistanceSymbols> allLengths{};
    std::copy_n(lengths.begin(), literalCount, allLengths.begin());
    std::copy_n(distanceLengths.begin(), distanceCount,
                allLengths.begin() + static_cast<std::ptrdiff_t>(literalCount));
    const auto sent = std::span(allLengths).first(literalCount + distanceCount);
    constexpr std::size_t kLengthSymbols = 19;
    std::array<std::uint32_t, kLengthSymbols> lengthCounts{};
    for (std::uint8_t length : sent)
        ++lengthCounts[length];
    FixedScratch<kLengthSymbols> lengthScratch;
    std::array<std::uint8_t, kLengthSymbols> lengthLengths{};
    HuffmanLengths(lengthCounts, 7, lengthLengths, lengthScratch.View());
    std::array<std::uint16_t, kLengthSymbols> lengthLengthCodes{};
    CanonicalCodes(lengthLengths, lengthLengthCodes);
    static constexpr std::array<std::size_t, kLengthSymbols> kOrder{
        16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::size_t orderCount = kOrder.size();
    while (orderCount > 4 && lengthLengths[kOrder[orderCount - 1]] == 0)
        --orderCount;

    bits.Put(last ? 1 : 0, 1);
    bits.Put(2, 2); // dynamic Huffman codes
    bits.Put(static_cast<std::uint32_t>(literalCount - 257), 5);
    bits.Put(static_cast<std::uint32_t>(distanceCount - 1), 5);
    bits.Put(static_cast<std::uint32_t>(orderCount - 4), 4);
    for (std::size_t i = 0; i < orderCount; ++i)
        bits.Put(lengthLengths[kOrder[i]], 3);
    for (std::uint8_t length : sent)
        bits.Put(lengthLengthCodes[length], lengthLengths[length]);

    // A match's length code and extra bits go out as one piece of at most 15 + 5 bits, made
    // once per length for the block; its distance code and extra bits as another.
    std::array<std::uint32_t, kMaxMatchLength + 1> matchBits{};
    std::array<std::uint8_t, kMaxMatchLength + 1> matchCount{};
    for (std::size_t length = 3; length <= kMaxMatchLength; ++length) {
        const LengthCode& code = lengthCodes[length];
        const int symbolBits = lengths[code.symbol];
        matchBits[length] = codes[code.symbol] | (std::uint32_t{code.extra} << symbolBits);
        matchCount[length] = static_cast<std::uint8_t>(symbolBits + code.extraBits);
    }
    for (std::uint32_t token : tokens) {
        if ((token & kMatch) != 0) {
            const std::uint32_t length = MatchLength(token);
            bits.Put(matchBits[length], matchCount[length]);
            const LengthCode distance = DistanceCode(MatchDistance(token));
            const int symbolBits = distanceLengths[distance.symbol];
            bits.Put(distanceCodes[distance.symbol] | (std::uint32_t{distance.extra} << symbolBits),
                     symbolBits + distance.extraBits);
        } else {
            bits.Put(codes[token], lengths[token]);
        }
    }
    bits.Put(codes[kEndOfBlock], lengths[kEndOfBlock]);
}

void WriteSyncPoint(BitWriter& bits) {
    bits.Put(0, 3); // not the last, stored
    bits.Align();
    bits.Put(0xFFFF0000u, 32); // length 0 and its complement
}

void WriteLastEmptyBlock(BitWriter& bits) {
    bits.Put(1 | (1 << 1), 3); // the last, fixed codes
    bits.Put(0, 7);            // end of block: code 256 is seven zero bits
    bits.Align();
}

} // namespace tarvell::reportlib

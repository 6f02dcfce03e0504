#include "Deflate.h"

#include <algorithm>
#include <array>
#include <cstddef>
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

// The canonical codes of the lengths (RFC 1951, 3.2.2), bit-reversed: deflate sends a code's
// first bit first, and BitWriter starts at the least significant.
std::vector<std::uint16_t> Codes(const std::vector<std::uint8_t>& lengths) {
    std::array<int, 16> perLength{};
    for (std::uint8_t length : lengths)
        ++perLength[length];
    perLength[0] = 0;
    std::array<int, 16> next{};
    for (int bits = 1, code = 0; bits < 16; ++bits) {
        code = (code + perLength[static_cast<std::size_t>(bits - 1)]) << 1;
        next[static_cast<std::size_t>(bits)] = code;
    }
    std::vector<std::uint16_t> codes(lengths.size(), 0);
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        int code = next[lengths[s]]++;
        int reversed = 0;
        for (int i = 0; i < lengths[s]; ++i, code >>= 1)
            reversed = (reversed << 1) | (code & 1);
        codes[s] = static_cast<std::uint16_t>(reversed);
    }
    return codes;
}

} // namespace

std::vector<std::uint8_t> CodeLengths(std::vector<std::uint32_t> counts, int limit) {
    std::size_t used = 0;
    for (std::uint32_t count : counts)
        used += count > 0 ? 1 : 0;
    for (std::uint32_t& count : counts)
        if (used < 2 && count == 0) {
            count = 1;
            ++used;
        }
    std::vector<std::uint8_t> lengths(counts.size(), 0);
    for (;;) {
        // Two queues: the leaves by weight, and the inner nodes, made in order of weight.
        std::vector<std::pair<std::uint64_t, std::size_t>> leaves;
        for (std::size_t s = 0; s < counts.size(); ++s)
            if (counts[s] > 0)
                leaves.emplace_back(counts[s], s);
        std::sort(leaves.begin(), leaves.end());
        const std::size_t n = leaves.size();
        std::vector<std::uint64_t> weight(2 * n - 1);
        std::vector<std::size_t> parent(2 * n - 1, 0);
        for (std::size_t i = 0; i < n; ++i)
            weight[i] = leaves[i].first;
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
            parent[a] = parent[b] = made;
        }
        // Depths from the root (the last node made) down; parents come after their children.
        std::vector<int> depth(2 * n - 1, 0);
        int deepest = 0;
        for (std::size_t i = 2 * n - 1; i-- > 0;)
            if (i != 2 * n - 2) {
                depth[i] = depth[parent[i]] + 1;
                deepest = std::max(deepest, depth[i]);
            }
        if (deepest <= limit) {
            for (std::size_t i = 0; i < n; ++i)
                lengths[leaves[i].second] = static_cast<std::uint8_t>(depth[i]);
            return lengths;
        }
        for (std::uint32_t& count : counts)
            if (count > 0)
                count = (count >> 1) | 1;
    }
}

void WriteBlock(BitWriter& bits, std::span<const std::uint32_t> tokens, bool last) {
    constexpr std::uint16_t kEndOfBlock = 256;
    const auto& lengthCodes = LengthCodes();
    std::vector<std::uint32_t> counts(286, 0);
    for (std::uint32_t token : tokens)
        ++counts[(token & kMatch) != 0 ? lengthCodes[token & 0xFFFF].symbol : token];
    counts[kEndOfBlock] = 1;
    const std::vector<std::uint8_t> lengths = CodeLengths(counts, 15);
    const std::vector<std::uint16_t> codes = Codes(lengths);
    // Every match is 3 bytes back: distance symbol 2. Symbol 0 gets a code as well, so that
    // the distance code is complete.
    static_assert(kMatchDistance == 3);
    constexpr std::size_t kDistanceSymbol = 2;
    const std::vector<std::uint8_t> distanceLengths{1, 0, 1};
    const std::vector<std::uint16_t> distanceCodes = Codes(distanceLengths);

    // The code lengths, themselves Huffman coded (without the run codes 16 to 18).
    std::size_t literalCount = lengths.size();
    while (literalCount > 257 && lengths[literalCount - 1] == 0)
        --literalCount;
    std::vector<std::uint8_t> allLengths(
        lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(literalCount));
    allLengths.insert(allLengths.end(), distanceLengths.begin(), distanceLengths.end());
    std::vector<std::uint32_t> lengthCounts(19, 0);
    for (std::uint8_t length : allLengths)
        ++lengthCounts[length];
    const std::vector<std::uint8_t> lengthLengths = CodeLengths(lengthCounts, 7);
    const std::vector<std::uint16_t> lengthLengthCodes = Codes(lengthLengths);
    static constexpr std::array<std::size_t, 19> kOrder{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                        11, 4,  12, 3, 13, 2, 14, 1, 15};
    std::size_t orderCount = kOrder.size();
    while (orderCount > 4 && lengthLengths[kOrder[orderCount - 1]] == 0)
        --orderCount;

    bits.Put(last ? 1 : 0, 1);
    bits.Put(2, 2); // dynamic Huffman codes
    bits.Put(static_cast<std::uint32_t>(literalCount - 257), 5);
    bits.Put(static_cast<std::uint32_t>(distanceLengths.size() - 1), 5);
    bits.Put(static_cast<std::uint32_t>(orderCount - 4), 4);
    for (std::size_t i = 0; i < orderCount; ++i)
        bits.Put(lengthLengths[kOrder[i]], 3);
    for (std::uint8_t length : allLengths)
        bits.Put(lengthLengthCodes[length], lengthLengths[length]);

    for (std::uint32_t token : tokens) {
        if ((token & kMatch) != 0) {
            const LengthCode& code = lengthCodes[token & 0xFFFF];
            bits.Put(codes[code.symbol], lengths[code.symbol]);
            bits.Put(code.extra, code.extraBits);
            bits.Put(distanceCodes[kDistanceSymbol], distanceLengths[kDistanceSymbol]);
        } else {
            bits.Put(codes[token], lengths[token]);
        }
    }
    bits.Put(codes[kEndOfBlock], lengths[kEndOfBlock]);
}

} // namespace tarvell::reportlib

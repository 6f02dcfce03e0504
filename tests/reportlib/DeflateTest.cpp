#include "reportlib/Deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tarvell::reportlib {
namespace {

// The bytes the tokens stand for.
std::vector<std::uint8_t> Expand(const std::vector<std::uint32_t>& tokens) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t token : tokens) {
        if ((token & kMatch) == 0) {
            bytes.push_back(static_cast<std::uint8_t>(token));
            continue;
        }
        for (std::uint32_t i = 0; i < MatchLength(token); ++i)
            bytes.push_back(bytes[bytes.size() - MatchDistance(token)]);
    }
    return bytes;
}

// The tokens as blocks of at most `perBlock` (each ending at a sync point when `joined`, the last
// block then an empty one of its own), inflated again by zlib (raw deflate); empty with zlib's
// complaint in `error` when it refuses them.
std::vector<std::uint8_t> RoundTrip(const std::vector<std::uint32_t>& tokens, std::size_t perBlock,
                                    bool joined, std::string& error) {
    std::vector<std::uint8_t> deflated;
    BitWriter bits(deflated);
    for (std::size_t at = 0; at < tokens.size(); at += perBlock) {
        const std::size_t n = std::min(perBlock, tokens.size() - at);
        WriteBlock(bits, std::span(tokens).subspan(at, n), at + n == tokens.size() && !joined);
        // Pieces written apart and joined at sync points, as the stripes of a page are.
        if (joined) {
            WriteSyncPoint(bits);
            BitWriter piece(deflated);
            if (at + n == tokens.size())
                WriteLastEmptyBlock(piece);
        }
    }
    bits.Align();

    std::vector<std::uint8_t> out(Expand(tokens).size() + 16);
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return {};
    z.next_in = deflated.data();
    z.avail_in = static_cast<uInt>(deflated.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    if (result != Z_STREAM_END) {
        error = z.msg != nullptr ? z.msg : "ended early";
        out.clear();
    }
    inflateEnd(&z);
    return out;
}

// Sizes counted as 2^-length add up to one, so the code is complete, and none is too long.
void ExpectCompleteCode(const std::vector<std::uint8_t>& lengths, int limit) {
    std::uint64_t kraft = 0;
    for (std::uint8_t length : lengths) {
        ASSERT_LE(length, limit);
        if (length > 0)
            kraft += std::uint64_t{1} << (limit - length);
    }
    EXPECT_EQ(kraft, std::uint64_t{1} << limit);
}

std::vector<std::uint32_t> Fibonacci(std::size_t n) {
    std::vector<std::uint32_t> counts{1, 1};
    while (counts.size() < n)
        counts.push_back(counts[counts.size() - 1] + counts[counts.size() - 2]);
    return counts;
}

TEST(CodeLengths, CompleteAndWithinTheLimit) {
    const struct {
        const char* name;
        std::vector<std::uint32_t> counts;
        int limit;
    } cases[] = {
        {"one symbol used", {0, 0, 5, 0}, 15},
        {"two symbols", {3, 9}, 15},
        {"even", std::vector<std::uint32_t>(286, 7), 15},
        {"Fibonacci, too deep for 15 bits", Fibonacci(30), 15},
        {"Fibonacci, too deep for 7 bits", Fibonacci(19), 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lengths = CodeLengths(c.counts, c.limit);
        ASSERT_EQ(lengths.size(), c.counts.size());
        for (std::size_t s = 0; s < c.counts.size(); ++s)
            EXPECT_TRUE(c.counts[s] == 0 || lengths[s] > 0) << "symbol " << s;
        ExpectCompleteCode(lengths, c.limit);
    }
}

TEST(WriteBlock, ZlibInflatesWhatWasWritten) {
    std::mt19937 random(11);
    const auto literal = [&](int below) { return static_cast<std::uint32_t>(random() % below); };
    // Lengths of every size, distances of every code: near, a pixel back, and far.
    std::size_t written = 0;
    const auto match = [&] {
        const std::uint32_t length = 3 + literal(kMaxMatchLength - 2);
        const std::uint32_t far =
            std::min<std::uint32_t>(kMaxDistance, static_cast<std::uint32_t>(written));
        const std::uint32_t distance = written % 5 == 0 ? 3 : 1 + literal(static_cast<int>(far));
        written += length;
        return MatchToken(length, distance);
    };
    const auto byte = [&] {
        ++written;
        return literal(256);
    };

    // Literals and matches, mixed, over more than the window.
    std::vector<std::uint32_t> mixed{byte(), byte(), byte()};
    for (int i = 0; i < 20000; ++i)
        mixed.push_back(i % 3 == 0 ? match() : byte());
    // Literal counts so skewed that the codes have to be cut to 15 bits.
    std::vector<std::uint32_t> skewed;
    const auto counts = Fibonacci(24);
    for (std::size_t value = 0; value < counts.size(); ++value)
        skewed.insert(skewed.end(), counts[value], static_cast<std::uint32_t>(value));
    std::shuffle(skewed.begin(), skewed.end(), random);
    // One byte, then only the longest match.
    std::vector<std::uint32_t> runs{0, 0, 0};
    runs.insert(runs.end(), 500, MatchToken(kMaxMatchLength, 3));

    const struct {
        const char* name;
        const std::vector<std::uint32_t>& tokens;
        std::size_t perBlock;
        bool joined = false;
    } cases[] = {
        {"mixed, one block", mixed, mixed.size()},
        {"mixed, many blocks", mixed, 4096},
        {"mixed, joined at sync points", mixed, 4096, true},
        {"skewed", skewed, skewed.size()},
        {"runs", runs, runs.size()},
        {"one literal", std::vector<std::uint32_t>{42}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto inflated = RoundTrip(c.tokens, c.perBlock, c.joined, error);
        EXPECT_EQ(error, "");
        EXPECT_TRUE(inflated == Expand(c.tokens));
    }
}

} // namespace
} // namespace tarvell::reportlib

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "crc32.h"
#include "deflate_fixture.h"
#include "error_text.h"
#include "inflate.h"

namespace tovik {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::BitWriter;

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

std::string inflate_error(const Bytes& stream, std::uint64_t limit) {
    return test::error_of([&] { inflate(stream, limit); });
}

TEST(Crc32, KnownValuesAndPiecewiseFeeding) {
    struct Case {
        std::string input;
        std::uint32_t crc;
    };
    const Case cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case& c : cases) {
        const Bytes data = text(c.input);
        EXPECT_EQ(crc32_update(0, data), c.crc) << c.input;
        // Every split point, including splits inside an 8-byte step.
        for (std::size_t cut = 0; cut <= data.size(); ++cut) {
            const std::span<const std::uint8_t> all(data);
            EXPECT_EQ(crc32_update(crc32_update(0, all.first(cut)), all.subspan(cut)), c.crc)
                << c.input << " cut " << cut;
        }
    }
}

TEST(HuffmanTable, FastTableHoldsBitReversedCanonicalCodes) {
    // Lengths A=2, B=1, C=3, D=3 give the canonical codes B=0, A=10, C=110, D=111.
    const Bytes lengths = {2, 1, 3, 3};
    const HuffmanTable t = build_huffman_table(lengths);
    EXPECT_EQ(t.counts[1], 1);
    EXPECT_EQ(t.counts[2], 1);
    EXPECT_EQ(t.counts[3], 2);
    EXPECT_EQ(t.symbols, (std::vector<std::uint16_t>{1, 0, 2, 3}));
    // Stream bits arrive least significant first, so code 10 sits at index 0b01.
    for (unsigned i = 0; i < 1024; ++i) {
        std::uint16_t want = 0;
        if ((i & 1u) == 0)
            want = (1 << 9) | 1;
        else if ((i & 3u) == 1)
            want = (2 << 9) | 0;
        else if ((i & 7u) == 3)
            want = (3 << 9) | 2;
        else
            want = (3 << 9) | 3;
        ASSERT_EQ(t.fast[i], want) << i;
    }
}

TEST(HuffmanTable, OverSubscribedSetIsRefusedIncompleteSetAccepted) {
    EXPECT_EQ(test::error_of([] {
                  build_huffman_table(Bytes{1, 1, 1});
              }),
              "Invalid deflate Huffman code");
    const HuffmanTable t = build_huffman_table(Bytes{0, 2, 0});
    EXPECT_EQ(t.fast[0], (2 << 9) | 1);
    EXPECT_EQ(t.fast[1], 0);
}

// A fixed-code stream of the given symbols; pairs (length symbol, extra bits
// value, extra bit count, distance symbol, extra bits value, extra bit count).
struct Match {
    unsigned length_symbol, length_extra, length_extra_bits, distance_symbol, distance_extra,
        distance_extra_bits;
};

Bytes fixed_stream(const std::string& literals, const std::vector<Match>& matches,
                   bool final_block = true) {
    BitWriter w;
    w.bits(final_block ? 1 : 0, 1);
    w.bits(1, 2);
    for (const char c : literals) w.fixed_symbol(std::uint8_t(c));
    for (const Match& m : matches) {
        w.fixed_symbol(m.length_symbol);
        w.bits(m.length_extra, m.length_extra_bits);
        w.fixed_distance(m.distance_symbol);
        w.bits(m.distance_extra, m.distance_extra_bits);
    }
    w.fixed_symbol(256);
    return w.finish();
}

TEST(Inflate, DecodesHandMadeStreams) {
    struct Case {
        const char* name;
        Bytes stream;
        std::uint64_t limit;
        std::string output;
    };
    BitWriter two_blocks;  // a non-final fixed block, then a final stored one
    two_blocks.bits(0, 1);
    two_blocks.bits(1, 2);
    two_blocks.fixed_symbol('x');
    two_blocks.fixed_symbol(256);
    two_blocks.bits(1, 1);
    two_blocks.bits(0, 2);
    Bytes tb = two_blocks.finish();
    tb.insert(tb.end(), {2, 0, 0xFD, 0xFF, 'y', 'z'});

    const std::vector<Case> cases = {
        {"empty stored final block", {0x01, 0x00, 0x00, 0xFF, 0xFF}, 100, ""},
        {"stored block, bytes after the final block ignored",
         {0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c', 0xEE, 0x12},
         3,
         "abc"},
        // Length symbol 264 is 10, distance symbol 0 is 1: one literal repeated ten more times.
        {"overlapping match at distance 1", fixed_stream("a", {{264, 0, 0, 0, 0, 0}}), 11,
         "aaaaaaaaaaa"},
        // Distance symbol 2 is 3: a pattern shorter than the match repeats.
        {"overlapping match at distance 3", fixed_stream("abc", {{260, 0, 0, 2, 0, 0}}), 100,
         "abcabcabc"},
        // Length 258 (symbol 285) at distance 9 .. 12 (symbol 6, 2 extra bits = 3 -> 12).
        {"longest match with extra distance bits",
         fixed_stream("0123456789AB", {{285, 0, 0, 6, 3, 2}}), 1000,
         std::string("0123456789AB") +
             [] {
                 std::string s;
                 while (s.size() < 258) s += "0123456789AB";
                 return s.substr(0, 258);
             }()},
        // Length symbol 269 (19 + 2 extra bits) with extra value 2 gives 21.
        {"length extra bits", fixed_stream("xy", {{269, 2, 2, 1, 0, 0}}), 100,
         "xyxyxyxyxyxyxyxyxyxyxyx"},
        {"non-final block followed by a final one", tb, 3, "xyz"},
    };
    for (const Case& c : cases) {
        const Bytes out = inflate(c.stream, c.limit);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.output) << c.name;
    }
}

// Dynamic block header with HLIT = 257, HDIST = 1 and the first four code
// length code lengths (for 16, 17, 18, 0) as given.
BitWriter dynamic_header(std::array<unsigned, 4> cl) {
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);
    w.bits(0, 5);
    w.bits(0, 5);
    w.bits(0, 4);
    for (const unsigned v : cl) w.bits(v, 3);
    return w;
}

// Writes the canonical code of `symbol` in the code given by `lengths`.
void write_canonical(BitWriter& w, const Bytes& lengths, unsigned symbol) {
    unsigned code = 0;
    for (unsigned len = 1; len <= 15; ++len) {
        for (unsigned s = 0; s < lengths.size(); ++s) {
            if (lengths[s] != len) continue;
            if (s == symbol) return w.code(code, len);
            ++code;
        }
        code <<= 1;
    }
}

// HLIT, HDIST, HCLEN 19 with code length codes 0 .. 15 all of length 4, then
// every length written as itself (no repeats).
void write_plain_dynamic_header(BitWriter& w, const Bytes& lit, const Bytes& dist) {
    w.bits(unsigned(lit.size() - 257), 5);
    w.bits(unsigned(dist.size() - 1), 5);
    w.bits(15, 4);
    const unsigned order[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (const unsigned sym : order) w.bits(sym < 16 ? 4 : 0, 3);
    for (const std::uint8_t v : lit) w.code(v, 4);
    for (const std::uint8_t v : dist) w.code(v, 4);
}

TEST(Inflate, RejectsMalformedStreamsWithTheirMessages) {
    struct Case {
        const char* name;
        Bytes stream;
        std::uint64_t limit;
        const char* message;
    };
    BitWriter repeat_first = dynamic_header({1, 1, 0, 0});  // 16 -> code 0, 17 -> code 1
    repeat_first.code(0, 1);
    repeat_first.bits(0, 2);
    BitWriter overrun = dynamic_header({0, 1, 1, 0});  // 17 -> code 0, 18 -> code 1
    overrun.code(1, 1);
    overrun.bits(127, 7);
    overrun.code(1, 1);
    overrun.bits(127, 7);
    BitWriter oversubscribed = dynamic_header({1, 1, 1, 0});
    BitWriter bad_btype;
    bad_btype.bits(1, 1);
    bad_btype.bits(3, 2);
    BitWriter length_286;
    length_286.bits(1, 1);
    length_286.bits(1, 2);
    length_286.fixed_symbol('a');
    length_286.fixed_symbol(286);
    BitWriter cut_in_block;
    cut_in_block.bits(1, 1);
    cut_in_block.bits(1, 2);
    cut_in_block.fixed_symbol('a');
    cut_in_block.fixed_symbol('b');

    // A dynamic block whose distance code has 32 symbols: 'a', then length 3 at
    // distance symbol 30.
    Bytes lit(258, 0);
    lit['a'] = 2;
    lit[256] = 2;
    lit[257] = 1;
    Bytes dist(32, 0);
    dist[0] = 1;
    dist[30] = 1;
    BitWriter d30;
    d30.bits(1, 1);
    d30.bits(2, 2);
    write_plain_dynamic_header(d30, lit, dist);
    write_canonical(d30, lit, 'a');
    write_canonical(d30, lit, 257);
    write_canonical(d30, dist, 30);
    write_canonical(d30, lit, 256);
    const Bytes distance_30 = d30.finish();

    const std::vector<Case> cases = {
        {"empty input", {}, 10, "Truncated deflate stream"},
        {"NLEN not the complement",
         {0x01, 0x05, 0x00, 0x00, 0x00, 1, 2, 3, 4, 5},
         10,
         "Invalid stored deflate block"},
        {"stored block missing its bytes",
         {0x01, 0x05, 0x00, 0xFA, 0xFF, 1, 2},
         10,
         "Truncated deflate stream"},
        {"stored header cut", {0x01, 0x05, 0x00}, 10, "Truncated deflate stream"},
        {"ends after a non-final block",
         {0x00, 0x00, 0x00, 0xFF, 0xFF},
         10,
         "Truncated deflate stream"},
        {"stored block one byte over the limit",
         {0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'},
         2,
         "Inflated data exceeds its limit"},
        {"literal over the limit", fixed_stream("abc", {}), 2, "Inflated data exceeds its limit"},
        {"match over the limit", fixed_stream("a", {{264, 0, 0, 0, 0, 0}}), 10,
         "Inflated data exceeds its limit"},
        {"distance 5 after four bytes", fixed_stream("abcd", {{257, 0, 0, 4, 0, 1}}), 100,
         "Deflate distance before the output start"},
        {"distance symbol 30", distance_30, 100, "Invalid deflate distance code"},
        {"length symbol 286", length_286.finish(), 100, "Invalid deflate length code"},
        {"block type 3", bad_btype.finish(), 100, "Invalid deflate block type"},
        {"cut in the middle of a block", cut_in_block.finish(), 100, "Truncated deflate stream"},
        {"repeat as the first length", repeat_first.finish(), 100,
         "Deflate repeat with no previous length"},
        {"code lengths overrun", overrun.finish(), 100, "Deflate code lengths overrun"},
        {"over-subscribed code length code", oversubscribed.finish(), 100,
         "Invalid deflate Huffman code"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(inflate_error(c.stream, c.limit), c.message) << c.name;
        // With more bytes behind the fault and room for more output the
        // decoder reads whole words and writes whole matches; the fault must
        // still be caught there, with the same message.
        const std::string message = c.message;
        if (message == "Truncated deflate stream") continue;
        Bytes padded = c.stream;
        padded.insert(padded.end(), 16, 0);
        const std::uint64_t roomy =
            message == "Inflated data exceeds its limit" ? c.limit : 1 << 20;
        EXPECT_EQ(inflate_error(padded, roomy), message) << c.name << ", followed by 16 bytes";
    }
}

TEST(Inflate, OutputOfExactlyTheLimitIsAccepted) {
    // 'a', 'b', 'c' then a match of 10 at distance 3 and one of 258 at distance 8:
    // the last matches end exactly at the end of the caller's buffer.
    const Bytes stream = fixed_stream("abcdefgh", {{264, 0, 0, 2, 0, 0}, {285, 0, 0, 5, 1, 1}});
    const std::size_t size = 8 + 10 + 258;
    const Bytes whole = inflate(stream, size);
    ASSERT_EQ(whole.size(), size);
    EXPECT_EQ(inflate_error(stream, size - 1), "Inflated data exceeds its limit");
    Bytes exact(size);
    EXPECT_EQ(inflate_into(stream, exact), size);
    EXPECT_EQ(exact, whole);
    Bytes roomy(size + 5, 0xEE);
    EXPECT_EQ(inflate_into(stream, roomy), size);
    EXPECT_EQ(Bytes(roomy.begin(), roomy.begin() + std::ptrdiff_t(size)), whole);
    Bytes one_short(size - 1);
    EXPECT_EQ(test::error_of([&] { inflate_into(stream, one_short); }),
              "Inflated data exceeds its limit");
    Bytes none;
    EXPECT_EQ(inflate_into(Bytes{0x01, 0x00, 0x00, 0xFF, 0xFF}, none), 0u);
}

TEST(Inflate, IncompleteCodesDecodeUntilAnUnusedCodeAppears) {
    // Dynamic block: code length codes 18 and 1 (length 1 each); literal 'A'
    // and end-of-block get length 1, so the literal/length code is complete but
    // the distance code (one symbol of length 1) leaves code 1 unused.
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);
    w.bits(0, 5);   // HLIT 257
    w.bits(0, 5);   // HDIST 1
    w.bits(14, 4);  // HCLEN 18: through the length code for 1
    const unsigned order[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    for (const unsigned sym : order) w.bits(sym == 18 || sym == 1 ? 1 : 0, 3);
    // Code length codes: 1 -> 0, 18 -> 1.
    w.code(1, 1), w.bits(65 - 11, 7);   // 65 zeros
    w.code(0, 1);                       // 'A' length 1
    w.code(1, 1), w.bits(138 - 11, 7);  // 138 zeros (66 .. 203)
    w.code(1, 1), w.bits(52 - 11, 7);   // 52 zeros (204 .. 255)
    w.code(0, 1);                       // 256 length 1
    w.code(0, 1);                       // distance 0 length 1
    // 'A' is code 0, end of block code 1.
    w.code(0, 1);
    w.code(0, 1);
    w.code(1, 1);
    Bytes good = w.finish();
    EXPECT_EQ(inflate(good, 10), (Bytes{'A', 'A'}));

    // Literal/length code with 'A' = 0 and end of block = 10: code 11 is unused.
    Bytes lit(257, 0);
    lit['A'] = 1;
    lit[256] = 2;
    BitWriter u;
    u.bits(1, 1);
    u.bits(2, 2);
    write_plain_dynamic_header(u, lit, Bytes{1});
    write_canonical(u, lit, 'A');
    u.code(3, 2);
    Bytes unused = u.finish();
    unused.insert(unused.end(), 3, 0);  // enough bits for the whole 15-bit search
    EXPECT_EQ(inflate_error(unused, 10), "Invalid deflate Huffman code");
}

// Runs the inflater's decode loop built for the baseline processor while it
// lives; the loop built for BMI2 runs otherwise, where the processor has it.
class BaselineLoop {
public:
    explicit BaselineLoop(bool on) { inflate_detail::use_baseline_decode_loop(on); }
    ~BaselineLoop() { inflate_detail::use_baseline_decode_loop(false); }
    BaselineLoop(const BaselineLoop&) = delete;
    BaselineLoop& operator=(const BaselineLoop&) = delete;
};

// A dynamic block whose literal/length and distance codes have every length
// from 1 or 2 up to 15 bits: codes longer than the decode tables' first level
// (literals, lengths, distances and the end of the block), literals short
// enough to share an entry, and lengths and distances with extra bits.
struct LongCodeBlock {
    Bytes lit = Bytes(286, 0);
    Bytes dist = Bytes(16, 0);
    LongCodeBlock() {
        // Three codes of 2 bits, then one of each length to 14 and two of
        // 15: a complete code.
        const unsigned symbols[] = {'a', 'b', 257, 'c', 'd', 258, 'e', 265, 'f',
                                    'g', 'h', 'i', 'j', 275, 'k', 256, 285};
        const unsigned lens[] = {2, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15};
        for (std::size_t i = 0; i < std::size(symbols); ++i)
            lit[symbols[i]] = std::uint8_t(lens[i]);
        // Distance symbols 0 .. 15 of 1 .. 15 bits, the last two both 15.
        for (unsigned s = 0; s < 16; ++s) dist[s] = std::uint8_t(std::min(s + 1, 15u));
    }
};

// A length or distance symbol with its base and extra bit count.
struct LengthCode {
    unsigned symbol, base, extra_bits;
};
using DistanceCode = LengthCode;

// A stream of one such block with literals and matches drawn at random, and
// the output it stands for.
std::pair<Bytes, Bytes> long_code_stream(const LongCodeBlock& block, std::size_t symbols) {
    const LengthCode lengths[] = {
        {257, 3, 0}, {258, 4, 0}, {265, 11, 1}, {275, 51, 3}, {285, 258, 0}};
    const DistanceCode distances[] = {{0, 1, 0},   {1, 2, 0},   {2, 3, 0},    {3, 4, 0},
                                      {4, 5, 1},   {5, 7, 1},   {6, 9, 2},    {7, 13, 2},
                                      {8, 17, 3},  {9, 25, 3},  {10, 33, 4},  {11, 49, 4},
                                      {12, 65, 5}, {13, 97, 5}, {14, 129, 6}, {15, 193, 6}};
    const unsigned literals[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k'};
    std::mt19937 rng(77);
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);
    write_plain_dynamic_header(w, block.lit, block.dist);
    Bytes out;
    for (std::size_t n = 0; n < symbols; ++n) {
        if (out.empty() || rng() % 3 != 0) {
            const unsigned c = literals[rng() % std::size(literals)];
            write_canonical(w, block.lit, c);
            out.push_back(std::uint8_t(c));
            continue;
        }
        const LengthCode& l = lengths[rng() % std::size(lengths)];
        const unsigned length_extra = rng() % (1u << l.extra_bits);
        const DistanceCode* d = nullptr;
        do d = &distances[rng() % std::size(distances)];
        while (d->base > out.size());
        const unsigned dextra =
            std::min<unsigned>(rng() % (1u << d->extra_bits), unsigned(out.size()) - d->base);
        write_canonical(w, block.lit, l.symbol);
        w.bits(length_extra, l.extra_bits);
        write_canonical(w, block.dist, d->symbol);
        w.bits(dextra, d->extra_bits);
        const std::size_t distance = d->base + dextra;
        for (unsigned i = 0; i < l.base + length_extra; ++i)
            out.push_back(out[out.size() - distance]);
    }
    write_canonical(w, block.lit, 256);
    return {w.finish(), out};
}

TEST(Inflate, CodesOfEveryLengthDecodeInBothLoops) {
    const LongCodeBlock block;
    const auto [stream, want] = long_code_stream(block, 3000);
    for (const bool baseline : {false, true}) {
        const BaselineLoop loop(baseline);
        EXPECT_EQ(inflate(stream, want.size()), want) << "baseline " << baseline;
        Bytes exact(want.size());
        EXPECT_EQ(inflate_into(stream, exact), want.size()) << "baseline " << baseline;
        EXPECT_EQ(exact, want) << "baseline " << baseline;
        EXPECT_EQ(inflate_error(stream, want.size() - 1), "Inflated data exceeds its limit")
            << "baseline " << baseline;
    }
    // A stream cut anywhere, in a long code or a short one, is truncated.
    for (std::size_t cut = 0; cut < stream.size(); ++cut) {
        const Bytes part(stream.begin(), stream.begin() + std::ptrdiff_t(cut));
        ASSERT_EQ(inflate_error(part, want.size()), "Truncated deflate stream") << "cut at " << cut;
    }
}

TEST(Inflate, UnusedLongCodeIsRefusedAndItsCutTruncated) {
    // Without length symbol 285 the literal/length code is incomplete: the
    // all-ones 15-bit code, behind the first level of the table, is unused.
    LongCodeBlock block;
    block.lit[285] = 0;
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);
    write_plain_dynamic_header(w, block.lit, block.dist);
    for (int i = 0; i < 40; ++i) write_canonical(w, block.lit, 'a' + i % 11);
    w.code(0x7FFF, 15);
    const Bytes stream = w.finish();
    for (const bool baseline : {false, true}) {
        const BaselineLoop loop(baseline);
        EXPECT_EQ(inflate_error(stream, 1000), "Invalid deflate Huffman code") << baseline;
        // With input to spare the fast loop meets the unused code first.
        Bytes padded = stream;
        padded.insert(padded.end(), 16, 0xFF);
        EXPECT_EQ(inflate_error(padded, 1 << 20), "Invalid deflate Huffman code") << baseline;
        // Fewer than 15 bits of it: the stream may still have held a code.
        const Bytes cut(stream.begin(), stream.end() - 2);
        EXPECT_EQ(inflate_error(cut, 1000), "Truncated deflate stream") << baseline;
    }
}

}  // namespace
}  // namespace tovik

namespace tovik {
namespace {

// The limit is a bound, not a size: output room grows with what the stream
// produces, so a large limit costs nothing for a small stream, and a stream
// that expands far beyond its input still decodes whole.
TEST(Inflate, OutputRoomFollowsTheBytesProducedNotTheLimit) {
    const Bytes stored{0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'};
    for (const std::uint64_t limit :
         {std::uint64_t{3}, std::uint64_t{64} << 20, std::uint64_t{1} << 40}) {
        const Bytes out = inflate(stored, limit);
        EXPECT_EQ(out, text("abc")) << limit;
        EXPECT_LE(out.capacity(), std::size_t{1} << 20) << limit;
    }

    // 'x' and 8130 matches of 258 at distance 1: 2 MiB + 1 from about 2 KiB.
    const std::vector<Match> runs(8130, Match{285, 0, 0, 0, 0, 0});
    const Bytes stream = fixed_stream("x", runs);
    const std::size_t size = 1 + std::size_t{258} * runs.size();
    const Bytes out = inflate(stream, std::uint64_t{1} << 40);
    ASSERT_EQ(out.size(), size);
    EXPECT_EQ(std::count(out.begin(), out.end(), std::uint8_t('x')), std::ptrdiff_t(size));
    EXPECT_LE(out.capacity(), 2 * size + 64);
    EXPECT_EQ(inflate_error(stream, size - 1), "Inflated data exceeds its limit");
}

}  // namespace
}  // namespace tovik

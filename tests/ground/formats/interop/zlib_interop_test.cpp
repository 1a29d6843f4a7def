/*
 * Checks the project's inflater and CRC-32 against zlib. Generated inputs that favour different
 * deflate features are compressed by zlib_deflate under many settings, and inflate and
 * inflate_into must return the original bytes. Size limits and cut streams are tested by their
 * exact error text. The inflater's decode loop is chosen by a process-wide switch, which the first
 * test sets for both builds and then puts back. Fixed seeds make the inputs repeatable.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "crc32.h"
#include "inflate.h"
#include "interop_support.h"

namespace tovik {
namespace {

using test::Bytes;

// Raw deflate (no wrapper) by zlib with the given settings; `flush_every`
// inserts sync and full flushes, which add empty stored blocks.
Bytes zlib_deflate(const Bytes& input, int level, int strategy, int window_bits = 15,
                   int mem_level = 8, std::size_t flush_every = 0) {
    // Zeroed fields select zlib's default allocators. The negative window size passed below asks
    // for raw deflate, without zlib header or checksum.
    z_stream s{};
    if (deflateInit2(&s, level, Z_DEFLATED, -window_bits, mem_level, strategy) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // The loop never enlarges this buffer, so it needs its full size now. deflateBound does not
    // count the flushes; 16 bytes are added for each, so 200000 bytes flushed every 7001 add 16 *
    // 29 = 464.
    Bytes out(deflateBound(&s, uLong(input.size())) + 64 +
              (flush_every ? 16 * (input.size() / flush_every + 1) : 0));
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    std::size_t pos = 0;
    int flushes = 0;
    // The body runs at least once, so an empty input still gets its Z_FINISH call and yields a
    // valid stream.
    do {
        const std::size_t n =
            flush_every ? std::min(flush_every, input.size() - pos) : input.size() - pos;
        s.next_in = const_cast<Bytef*>(input.data() + pos);
        s.avail_in = uInt(n);
        pos += n;
        // Flushes alternate, starting with a sync flush. 200000 bytes in pieces of 7001 make 29
        // calls: 14 sync flushes, 14 full flushes and the finish. A full flush also forgets the
        // history, so later matches cannot reach back across it.
        const int flush =
            pos == input.size() ? Z_FINISH : (++flushes % 2 ? Z_SYNC_FLUSH : Z_FULL_FLUSH);
        const int rc = deflate(&s, flush);
        if (rc != Z_OK && rc != Z_STREAM_END) throw std::runtime_error("deflate");
    } while (pos < input.size());
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

Bytes text_like(std::mt19937& rng, std::size_t n) {
    static const char* words[] = {"the ",     "actor ", "level ",  "texture ", "of ",     "and ",
                                  "mission ", "agent ", "weapon ", "\n",       "0x1F40 ", "door ",
                                  "light ",   "crate ", "a ",      "script "};
    // The modulus below must equal the number of words in the table. The last word is cut to reach
    // exactly n bytes.
    std::string s;
    while (s.size() < n) s += words[rng() % 16];
    s.resize(n);
    return Bytes(s.begin(), s.end());
}

// Runs, repeated chunks at many distances, and noise.
Bytes mixed(std::mt19937& rng, std::size_t n) {
    Bytes out;
    while (out.size() < n) {
        // Half of the draws give noise, a quarter a run and a quarter a repeat. A repeat drawn
        // while the output is empty adds nothing, and the loop draws again.
        switch (rng() % 4) {
            case 0:
                out.insert(out.end(), 1 + rng() % 300, std::uint8_t(rng()));
                break;
            case 1:
                if (!out.empty()) {
                    // Distances go up to 40000, past deflate's 32768-byte window, so some repeats
                    // cannot be coded as matches.
                    const std::size_t dist = 1 + rng() % std::min<std::size_t>(out.size(), 40000);
                    const std::size_t len = 3 + rng() % 300;
                    // Copies byte by byte from the growing output, so a distance shorter than the
                    // length repeats itself: distance 1 becomes a run of the last byte. Lengths
                    // reach 302, more than the 258 one deflate match can hold.
                    for (std::size_t i = 0; i < len; ++i) out.push_back(out[out.size() - dist]);
                }
                break;
            default: {
                const Bytes noise = test::random_bytes(rng, 1 + rng() % 64);
                out.insert(out.end(), noise.begin(), noise.end());
            }
        }
    }
    out.resize(n);
    return out;
}

// Patterns of every period from 2 to 17 bytes, each repeated for a few
// hundred bytes, between short stretches of noise: matches nearer than a
// word, nearer than two words and further.
Bytes short_periods(std::mt19937& rng, std::size_t n) {
    Bytes out;
    while (out.size() < n) {
        const std::size_t period = 2 + rng() % 16;
        const Bytes pattern = test::random_bytes(rng, period);
        // The length is at least one period, so the pattern appears whole at least once before the
        // final cut to n bytes.
        for (std::size_t i = 0, len = period + rng() % 400; i < len; ++i)
            out.push_back(pattern[i % period]);
        const Bytes noise = test::random_bytes(rng, rng() % 8);
        out.insert(out.end(), noise.begin(), noise.end());
    }
    out.resize(n);
    return out;
}

struct Input {
    const char* name;
    Bytes data;
};

// The generator is seeded on each call and a braced list is evaluated left to right, so both
// decode loops get the same data. The 70000 random bytes exceed the 65535 that one stored block
// can hold.
std::vector<Input> inputs() {
    std::mt19937 rng(1234);
    return {
        {"empty", {}},
        {"one byte", {42}},
        {"text", text_like(rng, 100000)},
        {"random", test::random_bytes(rng, 70000)},
        {"one long run", Bytes(200000, 0xAB)},
        {"mixed", mixed(rng, 300000)},
        {"short periods", short_periods(rng, 200000)},
    };
}

TEST(ZlibInterop, EveryZlibStreamInflatesByteIdentical) {
    struct Settings {
        const char* name;
        int level, strategy, window_bits, mem_level;
        std::size_t flush_every;
    };
    // The settings aim at different block types and match shapes. Window bits of 9 limit distances
    // to 512 bytes, and pieces of 70001 stored bytes need more than one stored block between
    // flushes.
    const Settings settings[] = {
        {"level 0 (stored)", 0, Z_DEFAULT_STRATEGY, 15, 8, 0},
        {"level 1", 1, Z_DEFAULT_STRATEGY, 15, 8, 0},
        {"level 6", 6, Z_DEFAULT_STRATEGY, 15, 8, 0},
        {"level 9", 9, Z_DEFAULT_STRATEGY, 15, 9, 0},
        {"fixed Huffman only", 6, Z_FIXED, 15, 8, 0},
        {"Huffman only, no matches", 6, Z_HUFFMAN_ONLY, 15, 8, 0},
        {"run-length matches", 6, Z_RLE, 15, 8, 0},
        {"small window, small blocks", 9, Z_DEFAULT_STRATEGY, 9, 1, 0},
        {"sync and full flushes", 6, Z_DEFAULT_STRATEGY, 15, 8, 7001},
        {"stored with flushes", 0, Z_DEFAULT_STRATEGY, 15, 8, 70001},
    };
    // Both builds of the decode loop: for the baseline processor, and for
    // one with BMI2 where this one has it.
    for (const bool baseline : {false, true}) {
        inflate_detail::use_baseline_decode_loop(baseline);
        for (const Input& in : inputs()) {
            for (const Settings& s : settings) {
                const Bytes stream = zlib_deflate(in.data, s.level, s.strategy, s.window_bits,
                                                  s.mem_level, s.flush_every);
                // The limit equals the true size, so this also shows that the limit itself is
                // allowed.
                EXPECT_EQ(inflate(stream, in.data.size()), in.data) << in.name << ", " << s.name;
                // Into a buffer of exactly the size: matches near its end must not spill.
                Bytes exact(in.data.size());
                EXPECT_EQ(inflate_into(stream, exact), in.data.size()) << in.name << ", " << s.name;
                EXPECT_EQ(exact, in.data) << in.name << ", " << s.name;
                // For an empty input, size - 1 would wrap round to a huge limit and nothing would
                // fail.
                if (!in.data.empty()) {
                    try {
                        inflate(stream, in.data.size() - 1);
                        ADD_FAILURE()
                            << in.name << ", " << s.name << ": no error one byte under the size";
                    } catch (const std::runtime_error& e) {
                        EXPECT_STREQ(e.what(), "Inflated data exceeds its limit")
                            << in.name << ", " << s.name;
                    }
                }
            }
        }
    }
    // The switch outlasts this test, so later tests would otherwise keep its last setting.
    inflate_detail::use_baseline_decode_loop(false);
}

TEST(ZlibInterop, LargeInputsInflateByteIdentical) {
    std::mt19937 rng(99);
    Bytes data = mixed(rng, 2u << 20);
    const Bytes text = text_like(rng, 1u << 20);
    data.insert(data.end(), text.begin(), text.end());
    for (const int level : {1, 9}) {
        const Bytes stream = zlib_deflate(data, level, Z_DEFAULT_STRATEGY);
        EXPECT_EQ(inflate(stream, data.size()), data) << "level " << level;
    }
    // Beyond the first 64 MiB reservation the output grows; a limit far above
    // the size must not matter.
    Bytes big((64u << 20) + 4096);
    // The first 8 bytes of each 4096 keep all their bits and the rest keep two, values 0 to 3. The
    // data compresses well but is not one plain run.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = std::uint8_t((i * 2654435761u) >> 13 & (i % 4096 < 8 ? 0xFF : 3));
    const Bytes stream = zlib_deflate(big, 1, Z_DEFAULT_STRATEGY);
    // The limit is 1 TiB, so the output cannot be allocated from the limit alone. The next line
    // repeats the test with the exact size.
    EXPECT_EQ(inflate(stream, std::uint64_t(1) << 40), big);
    EXPECT_EQ(inflate(stream, big.size()), big);
}

TEST(ZlibInterop, EveryCutOfAStreamIsTruncated) {
    std::mt19937 rng(7);
    const Bytes data = mixed(rng, 6000);
    for (const int level : {0, 6}) {
        for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
            const Bytes stream = zlib_deflate(data, level, strategy);
            // Goes from no input to one byte short of the whole. zlib pads just to the next byte,
            // so even the last byte holds needed bits. The full output size is the limit, which
            // keeps the limit error out of the way.
            for (std::size_t cut = 0; cut < stream.size(); ++cut) {
                try {
                    inflate(std::span<const std::uint8_t>(stream).first(cut), data.size());
                    ADD_FAILURE() << "cut at " << cut << " decoded";
                } catch (const std::runtime_error& e) {
                    ASSERT_STREQ(e.what(), "Truncated deflate stream")
                        << "level " << level << " cut at " << cut;
                }
            }
        }
    }
}

TEST(ZlibInterop, Crc32MatchesZlib) {
    std::mt19937 rng(5);
    // The sizes lie around a word of 8 bytes, plus an empty input and long ones with and without a
    // remainder.
    for (const std::size_t n : {0u, 1u, 7u, 8u, 9u, 63u, 4096u, 100003u}) {
        const Bytes data = test::random_bytes(rng, n);
        // crc32 with a null buffer returns zlib's starting value.
        const uLong want = crc32(crc32(0, nullptr, 0), data.data(), uInt(n));
        EXPECT_EQ(crc32_update(0, data), want) << n;
        // Feeding the first result into the second call must equal one pass. For sizes 0 and 1 the
        // cut is 0, so an empty first piece must leave the value alone.
        const std::size_t cut = n / 3;
        const std::span<const std::uint8_t> all(data);
        EXPECT_EQ(crc32_update(crc32_update(0, all.first(cut)), all.subspan(cut)), want) << n;
    }
}

}  // namespace
}  // namespace tovik

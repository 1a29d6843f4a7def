// The inverse transform beside libavcodec's public AVDCT one, and coefficient
// decoding beside a flat loop of one 16-bit table load per code.

#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <vector>

extern "C" {
#include <libavcodec/avdct.h>
#include <libavutil/mem.h>
}

#include "mpeg2_block.h"
#include "mpeg2_vlc_tables.h"

namespace {

using namespace tovik::mpeg2;

// Blocks shaped like dequantised picture data: a DC and a few low-frequency
// coefficients, the rest zero.
std::vector<Block> sample_blocks() {
    // The fixed seed gives the same 4,096 blocks on every call, so both transforms and the coded
    // stream work on equal input.
    std::mt19937 random(2024);
    std::vector<Block> blocks(4096);
    for (Block& b : blocks) {
        b.fill(0);
        b[0] = static_cast<int32_t>(random() % 2048) - 1024;
        const int extra = static_cast<int>(random() % 10);
        // Up to nine draws land in the top-left 4x4 corner. Draws may repeat a position, and the
        // later value wins; v = u = 0 replaces the DC set above.
        for (int i = 0; i < extra; ++i) {
            const int v = static_cast<int>(random() % 4);
            const int u = static_cast<int>(random() % 4);
            b[v * 8 + u] = static_cast<int32_t>(random() % 200) - 100;
        }
    }
    return blocks;
}

void BM_InverseDct(benchmark::State& state) {
    const std::vector<Block> blocks = sample_blocks();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(inverse_dct(blocks[i]));
        i = (i + 1) % blocks.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_InverseDct);

void BM_AvdctInverse(benchmark::State& state) {
    const std::vector<Block> blocks = sample_blocks();
    AVDCT* dct = avcodec_dct_alloc();
    avcodec_dct_init(dct);
    // AVDCT takes 16-bit coefficients in an order of its own, so each raster index k is moved
    // through idct_permutation first. This happens before the loop and is not timed.
    std::vector<int16_t> source(blocks.size() * 64);
    for (size_t b = 0; b < blocks.size(); ++b) {
        for (int k = 0; k < 64; ++k) {
            source[b * 64 + dct->idct_permutation[k]] = static_cast<int16_t>(blocks[b][k]);
        }
    }
    alignas(32) int16_t work[64];
    size_t i = 0;
    for (auto _ : state) {
        // idct overwrites its input, so every iteration needs a fresh copy of the block; the copy
        // is part of the measured time.
        std::copy(&source[i * 64], &source[i * 64] + 64, work);
        dct->idct(work);
        benchmark::DoNotOptimize(work);
        i = (i + 1) % blocks.size();
    }
    av_free(dct);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_AvdctInverse);

// The blocks as non-intra table-zero codes (run, level, sign; escapes for
// levels without a code), each ended by an end of block.
struct CodedBlocks {
    std::vector<uint8_t> bytes;
    // Bits written so far, which is also the position of the next one. Blocks follow each other
    // without byte alignment.
    uint64_t bits = 0;
    size_t blocks = 0;
    // Counts coefficients and ends of block alike; both coefficient benchmarks report it as their
    // items.
    size_t codes = 0;
};

// Turns the sample blocks into one continuous bit string. The map is keyed by run and level
// magnitude, since the sign is a separate bit after the code.
CodedBlocks code_blocks() {
    std::map<std::pair<int, int>, PlainCode> codes;
    for (const CoefficientRow& row : dct_zero_rows()) {
        codes[{row.run, row.level}] = parse_code_text(row.code);
    }
    CodedBlocks out;
    // Writes the low n bits of value, highest first, and starts a zero byte whenever the position
    // reaches a byte boundary. As the first call, put(0b10, 2) leaves the byte 0x80.
    auto put = [&](uint32_t value, int n) {
        for (int b = n - 1; b >= 0; --b) {
            if (out.bits % 8 == 0) {
                out.bytes.push_back(0);
            }
            if ((value >> b) & 1) {
                out.bytes.back() |= static_cast<uint8_t>(0x80 >> (out.bits % 8));
            }
            ++out.bits;
        }
    };
    for (const Block& b : sample_blocks()) {
        int run = 0;
        bool first = true;
        for (int k = 0; k < 64; ++k) {
            // The division truncates towards zero, so values from -7 to 7 vanish and lengthen the
            // run. The DC's -1024 to 1023 becomes -128 to 127, which fits the escape's 12-bit
            // level.
            const int32_t level = b[zigzag_scan[k]] / 8;
            if (level == 0) {
                ++run;
                continue;
            }
            const int magnitude = level < 0 ? -level : level;
            // At the start of a non-intra block, a 1 and a sign stand for run 0 and magnitude 1.
            // The 1 goes out here and the sign in the last branch below, so a leading -1 is coded
            // as 11.
            if (first && run == 0 && magnitude == 1) {
                put(1, 1);  // would be read as the special first code: use an escape
            }
            const auto found = codes.find({run, magnitude});
            if (found != codes.end() && !(first && run == 0 && magnitude == 1)) {
                put(found->second.bits, found->second.length);
                put(level < 0 ? 1 : 0, 1);
            } else if (!(first && run == 0 && magnitude == 1)) {
                // An escape takes 24 bits: 000001, the run in 6 bits and the level as 12-bit two's
                // complement. A level of -100 is written as 0xF9C.
                put(1, 6);
                put(static_cast<uint32_t>(run), 6);
                put(static_cast<uint32_t>(level) & 0xfff, 12);
            } else {
                put(level < 0 ? 1 : 0, 1);
            }
            ++out.codes;
            run = 0;
            first = false;
        }
        // Reached when every level was cut to zero. The same two bits mean +1 as a block's first
        // code and end of block after it, so such a block is 1010.
        if (first) {
            put(0b10, 2);  // a non-intra block holds at least one coefficient
            ++out.codes;
        }
        put(0b10, 2);
        ++out.codes;
        ++out.blocks;
    }
    // Zero padding after the last code. Both benchmarks subtract these 16 bytes from the length
    // they give the reader.
    out.bytes.resize(out.bytes.size() + 16, 0);
    return out;
}

void BM_DecodeCoefficients(benchmark::State& state) {
    const CodedBlocks coded = code_blocks();
    StreamParameters params;
    SliceState slice;
    slice.quantiser_scale = 8;
    for (auto _ : state) {
        BitReader reader{coded.bytes.data(), coded.bytes.size() - 16, 0};
        // The reader carries its position from block to block, so each call has to stop exactly
        // after its end of block for the next to start correctly.
        for (size_t b = 0; b < coded.blocks; ++b) {
            benchmark::DoNotOptimize(decode_coefficients(reader, params, slice, 0, false));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * coded.codes));
}
BENCHMARK(BM_DecodeCoefficients);

// The floor: one peek and one 16-bit table load per code, nothing else.
void BM_FlatTableLoads(benchmark::State& state) {
    const CodedBlocks coded = code_blocks();
    const DctTable& table = dct_table_zero();
    for (auto _ : state) {
        BitReader reader{coded.bytes.data(), coded.bytes.size() - 16, 0};
        uint32_t sum = 0;
        for (size_t c = 0; c < coded.codes; ++c) {
            const uint32_t entry = table[static_cast<uint32_t>(reader.peek(16))];
            // An entry holds the code length in its top byte and the kind in the next. Kind 1 is
            // followed by a sign bit, kind 2 by the escape's 6 + 12 = 18 bits, which the table's
            // length leaves out.
            const uint32_t kind = (entry >> 16) & 0xff;
            reader.position += (entry >> 24) + (kind == 1 ? 1 : kind == 2 ? 18 : 0);
            sum += entry;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * coded.codes));
}
BENCHMARK(BM_FlatTableLoads);

}  // namespace

/*
 * Turns a plain description of a chunk into its command stream and joins such chunks into a file
 * image. skm_chunk lays out the influence table, vertices, optional weights, strip and program
 * call in that order, with load addresses worked out from the sizes before them. skm_file puts a
 * table of chunk sizes and vertex counts in front. Nothing here checks the description, so a test
 * can build malformed input, and must itself keep rows, weights and counts in agreement when it
 * wants valid input.
 */
#pragma once
// Writes .SKM chunks and files command by command, as the console's upload
// programs lay them out, for the skinned-model tests.

#include "binary_writer.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace tovik::test {

// Covers vertices first to first + covered - 1 and writes them from slot output on. Bone b has
// address 133 + 7 x b, so 140 is bone 1.
struct SkmRow {
    std::uint16_t output = 0, covered = 0, bone_address = 133, first = 0;
};

// Rows and weights run in opposite orders: weights[0] belongs to the last row.
struct SkmChunkSpec {
    std::vector<SkmRow> rows;  // influence rows 0..N-2; processed last first
    std::vector<std::array<std::uint16_t, 8>> vertices;
    std::vector<std::uint8_t> strip;
    std::vector<std::vector<float>>
        weights;  // per influence in processing order, two or more influences only
    std::uint16_t control_word = 0x55;
    std::uint16_t program = 24;
    std::vector<std::uint32_t> after_call;  // continuation words
    bool header = false;
    std::size_t nop_words = 0;
};

inline std::vector<std::uint8_t> skm_chunk(const SkmChunkSpec& spec) {
    std::vector<std::uint8_t> out;
    const auto v = static_cast<std::uint32_t>(spec.vertices.size());
    // Counts the control record that follows the influence rows. The load address 104 - rows makes
    // the table end at 104 whatever its length.
    const auto rows = static_cast<std::uint32_t>(spec.rows.size() + 1);
    if (spec.header) {
        append_u32(out, 0x6C014075);
        for (int i = 0; i < 16; ++i) out.push_back(static_cast<std::uint8_t>(0xA0 + i));
    }
    append_u32(out, 0x6D00C000u | (rows << 16) | (104 - rows));
    for (const SkmRow& row : spec.rows) {
        append_u16(out, row.output);
        append_u16(out, row.covered);
        append_u16(out, row.bone_address);
        append_u16(out, row.first);
    }
    // The control record repeats the vertex count, strip length and influence count, which must
    // match the rest of the chunk.
    append_u16(out, static_cast<std::uint16_t>(v));
    append_u16(out, static_cast<std::uint16_t>(spec.strip.size()));
    append_u16(out, static_cast<std::uint16_t>(rows - 1));
    append_u16(out, spec.control_word);
    append_u32(out, 0x05000001);
    // A vertex is two records of four halfwords, loaded from address 4. Weights therefore start at
    // 2v + 4 and the strip after them; four vertices without weights put the strip at 12.
    append_u32(out, 0x6D00C004u | ((2 * v) << 16));
    for (const auto& vertex : spec.vertices) {
        for (std::uint16_t h : vertex) append_u16(out, h);
    }
    append_u32(out, 0x05000000);
    std::uint32_t weight_quadwords = 0;
    // A single influence stores no weights, and anything in spec.weights is then ignored.
    if (spec.rows.size() >= 2) {
        // Each influence starts on a new quadword: five weights take two quadwords, three words of
        // them filler.
        for (const auto& w : spec.weights)
            weight_quadwords += static_cast<std::uint32_t>((w.size() + 3) / 4);
        append_u32(out, 0x6C00C000u | ((weight_quadwords & 0xFF) << 16) | (2 * v + 4));
        for (const auto& w : spec.weights) {
            for (std::size_t k = 0; k < (w.size() + 3) / 4 * 4; ++k) {
                std::uint32_t bits = 0xDEADBEEF;  // padding words hold anything
                if (k < w.size()) std::memcpy(&bits, &w[k], 4);
                append_u32(out, bits);
            }
        }
    }
    const auto q = static_cast<std::uint32_t>((spec.strip.size() + 3) / 4);
    append_u32(out, 0x6E008000u | ((q & 0xFF) << 16) | (2 * v + 4 + weight_quadwords));
    for (std::size_t i = 0; i < 4 * q; ++i)
        out.push_back(i < spec.strip.size() ? spec.strip[i] : 0x7f);
    append_u32(out, 0x14000000u | spec.program);
    for (std::uint32_t w : spec.after_call) append_u32(out, w);
    // Zero words come before the final alignment, so enough of them lengthen the chunk by whole
    // quadwords.
    for (std::size_t i = 0; i < spec.nop_words; ++i) append_u32(out, 0);
    while (out.size() % 16 != 0) append_u32(out, 0);
    return out;
}

inline std::vector<std::uint8_t> skm_file(const std::vector<std::vector<std::uint8_t>>& chunks,
                                          const std::vector<std::uint8_t>& vertex_counts,
                                          std::size_t trailing = 0) {
    // Two bytes lead, then two per chunk: seven chunks fill 16 bytes exactly and the eighth needs
    // a second 16.
    std::vector<std::uint8_t> out(16 * (chunks.size() / 8 + 1), 0);
    out[0] = static_cast<std::uint8_t>(chunks.size());
    out[1] = 3;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        // The size is one byte in units of 16 bytes, so a chunk must stay within 255 x 16 = 4080
        // bytes.
        out[2 + 2 * i] = static_cast<std::uint8_t>(chunks[i].size() / 16);
        out[3 + 2 * i] = vertex_counts[i];
    }
    for (const auto& chunk : chunks) out.insert(out.end(), chunk.begin(), chunk.end());
    out.resize(out.size() + trailing, 0);
    return out;
}

// A vertex from its eight fixed-point fields: value v is stored as v x 256 + 32768.
inline std::array<std::uint16_t, 8> skm_vertex(float x, float y, float z, float nx, float ny,
                                               float nz, float u, float uv_v) {
    // The cast drops any fraction below 1/256, and the result fits for values from -128 to just
    // under 128: -3.5 gives 32768 - 896 = 31872.
    auto h = [](float f) {
        return static_cast<std::uint16_t>(static_cast<std::int32_t>(f * 256.0f) + 32768);
    };
    // The stored order differs from the parameters: nz follows the position, and nx and ny come
    // last.
    return {h(x), h(y), h(z), h(nz), h(u), h(uv_v), h(nx), h(ny)};
}

}  // namespace tovik::test

#pragma once
// Writes WXM model files from a description, laid out as the console's upload
// stream: header, texture names, material, mesh and strip tables, the DMA chain
// (render-state packets, reference tags, later-pass blocks, the end tag) and the
// KTI payloads of every strip batch, then the colour patch table. The layout it
// returns names the offsets tests mutate. Used by the tests and the benchmarks.

#include "binary_writer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovik::test {

struct WxmBatchDesc {
    std::vector<std::array<std::uint16_t, 3>> positions;  // one per vertex
    std::vector<std::array<std::uint8_t, 3>> normals;     // defaults to 0x80 each
    std::vector<std::array<std::uint8_t, 3>> colours;     // defaults to 0x80 each
    std::vector<std::array<std::uint16_t, 2>> uvs;        // defaults to 0
    std::array<std::uint32_t, 12> markers{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    std::array<std::uint32_t, 8> parameters{};
};

struct WxmStripDesc {
    std::array<WxmBatchDesc, 2> halves;
    // The render-state packets before the first and the second reference tag.
    std::optional<std::uint64_t> rq_alpha;
    std::optional<std::uint64_t> second_rq_alpha;
};

struct WxmPassDesc {
    std::uint32_t texture = 0;
    std::uint32_t kind = 2;
    std::uint64_t rq_alpha = 0;  // written in the later-pass block (passes 1..)
};

struct WxmMaterialDesc {
    std::uint32_t flags = 0;
    std::array<std::uint32_t, 2> animation{};
    std::vector<WxmPassDesc> passes{WxmPassDesc{}};
};

struct WxmMeshDesc {
    std::uint32_t material = 0;
    std::vector<WxmStripDesc> strips;
};

// A patch item's target is the colour of vertex `vertex` of batch `batch` (in
// decode order), or `raw_target` when set.
struct WxmPatchItemDesc {
    std::uint32_t batch = 0;
    std::uint32_t vertex = 0;
    std::optional<std::uint32_t> raw_target;
    std::vector<std::uint32_t> deltas;
};

struct WxmPatchDesc {
    std::uint32_t key = 0;
    std::vector<WxmPatchItemDesc> items;
};

struct WxmModelDesc {
    std::uint32_t model_word = 0x1234;
    std::vector<std::string> textures{"rock"};
    std::vector<WxmMaterialDesc> materials{WxmMaterialDesc{}};
    std::vector<WxmMeshDesc> meshes;
    std::array<float, 3> origin{-32768.0f, -32768.0f, -32768.0f};
    // Unset: the written bounds are the decoded positions' own bounds.
    std::optional<std::array<float, 3>> declared_min;
    std::optional<std::array<float, 3>> declared_max;
    float min_w = 1.0f, max_w = 1.0f;
    std::vector<WxmPatchDesc> patches;
    // Overrides of header counts (for count errors).
    std::optional<std::uint32_t> vertex_total;
};

struct WxmBatchLayout {
    std::uint64_t stream = 0;  // the 0x6C068006 word
    std::uint64_t header = 0;  // the 96-byte header block
    std::array<std::uint64_t, 4> data{};
    std::uint64_t colour = 0;
    std::uint64_t end = 0;  // the "MSCL" marker
    std::uint64_t strip_record = 0;
    int half = 0;
};

struct WxmStripLayout {
    std::uint64_t record = 0;
    std::uint64_t first_tag = 0;
    std::vector<std::uint64_t> reference_tags;
    std::vector<std::uint64_t> payload_starts;
    std::vector<std::uint64_t> payload_ends;
    std::optional<std::uint64_t> later_pass_block;
};

struct WxmLayout {
    std::uint64_t material_table = 0;
    std::uint64_t mesh_table = 0;
    std::uint64_t chain_start = 0;
    std::uint64_t chain_end = 0;
    std::uint64_t patch_table = 0;
    std::vector<WxmStripLayout> strips;   // all meshes' strips in order
    std::vector<WxmBatchLayout> batches;  // decode order
};

struct WxmFile {
    std::vector<std::uint8_t> bytes;
    WxmLayout layout;
};

WxmFile write_wxm(const WxmModelDesc& desc);

// A batch of n vertices in a zig-zag strip on the plane z = `z` (file units:
// 256 per world unit) starting at x0, so every triangle has a non-zero area.
WxmBatchDesc zigzag_batch(std::uint32_t n, std::uint16_t x0 = 256, std::uint16_t z = 512);

// Little-endian writes into an existing buffer.
std::uint32_t get_u32(const std::vector<std::uint8_t>& bytes, std::uint64_t offset);

}  // namespace tovik::test

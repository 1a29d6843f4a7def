#pragma once
// WXM static models: the level's terrain and scenery, sky layers and HUD maps.
//
// A model stores its geometry as the upload stream the console's vector units
// consumed: a chain of 16-byte DMA tags whose reference tags point at payloads,
// each payload a KTI command stream for one strip batch. The decoder checks every
// command word instead of executing them and decodes the attribute arrays with
// fixed formulas. Every offset is a byte offset into the whole file; every field
// goes through the bounded reads of binary_reader.h. Any failure raises a
// std::runtime_error with a one-sentence message and yields no model.
//
// Colour patch sets switch lighting variants of a model on or off at run time by
// adding or subtracting byte deltas to the vertices' baked RGB colours.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "binary_reader.h"

namespace tovik {

struct WxmVertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    float u = 0, v = 0;
    float red = 0, green = 0, blue = 0, alpha = 0;
    std::array<float, 3> reserved{};  // always 0
    bool operator==(const WxmVertex&) const = default;
};

struct WxmStripInfo {
    std::uint32_t first_vertex = 0;
    std::uint32_t vertex_count = 0;
    std::array<std::uint32_t, 8> parameters{};  // the header block's first 32 bytes
    bool operator==(const WxmStripInfo&) const = default;
};

// Where one decoded batch's colour array lies, for binding colour patches.
struct WxmColourStrip {
    std::uint64_t colour_offset = 0;
    std::uint32_t vertex_count = 0;
    std::uint32_t first_vertex = 0;
    bool operator==(const WxmColourStrip&) const = default;
};

// One step of the DMA chain: the payload a reference tag points at, the tag after
// it, and the RQ ALPHA_1 value of a render-state packet that preceded it.
struct DmaPayload {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t next_tag = 0;
    std::optional<std::uint64_t> rq_alpha;
    bool operator==(const DmaPayload&) const = default;
};

struct WxmColourPatchSpan {
    std::uint32_t target = 0;  // file offset of the first patched colour byte
    std::uint32_t first_vertex = 0;
    std::vector<std::uint32_t> deltas;  // bits 0..7 red, 8..15 green, 16..23 blue
    bool operator==(const WxmColourPatchSpan&) const = default;
};

struct WxmColourPatch {
    std::uint32_t key = 0;
    std::vector<WxmColourPatchSpan> spans;
    bool operator==(const WxmColourPatch&) const = default;
};

struct WxmMaterialPass {
    std::uint32_t texture = 0;
    std::uint32_t kind = 0;
    std::optional<std::uint64_t> rq_alpha;  // set for passes after the first
    bool operator==(const WxmMaterialPass&) const = default;
};

struct WxmMaterial {
    std::uint32_t texture = 0;  // pass 0's texture
    std::uint32_t flags = 0;    // 0x02 UV scroll, 0x04 texture frames, 0x10, 0x20
    std::uint32_t shader = 0;   // pass 0's kind: 2 or 13
    std::vector<WxmMaterialPass> passes;
    // Changed only when an object placement transforms the model.
    std::array<float, 3> axis{0, 0, 1};
    std::uint8_t axis_flag = 1;
    std::uint32_t model_word = 0;
    std::optional<std::uint64_t> rq_alpha;  // pass 0's blend value
    // UV scroll rates (u, v) or texture frame mode and rate, as 32-bit halves.
    std::array<std::uint32_t, 2> animation{};
    std::uint8_t zero = 0;
    bool operator==(const WxmMaterial&) const = default;
};

struct WxmMesh {
    std::uint32_t material = 0;
    std::uint32_t first_index = 0;
    std::uint32_t index_count = 0;
    std::uint32_t reserved = 0;
    bool operator==(const WxmMesh&) const = default;
};

struct WxmModel {
    std::vector<std::string> textures;
    std::vector<WxmMaterial> materials;
    std::vector<WxmVertex> vertices;
    std::vector<std::uint32_t> indices;  // three per triangle
    std::vector<WxmMesh> meshes;
    // Over the vertices the index list names (kept up to date as batches are
    // decoded); 0 while there are no triangles.
    std::array<float, 3> bounds_min{};
    std::array<float, 3> bounds_max{};
    std::array<float, 3> declared_min{};
    std::array<float, 3> declared_max{};
    std::uint32_t batch_count = 0;
    std::vector<WxmStripInfo> strip_infos;
    std::vector<WxmColourPatch> colour_patches;
    std::uint32_t model_word = 0;
    float declared_min_w = 1.0f;
    float declared_max_w = 1.0f;
};

// ---- Strip batches -------------------------------------------------------------

// A read position inside one payload [position, end) of the file.
struct KtiCursor {
    ByteSpan file;
    std::uint64_t position = 0;
    std::uint64_t end = 0;
};

// Follows one step of the chain from `tag`, inside [chain_start, chain_end).
DmaPayload walk_model_dma_chain(ByteSpan file, std::uint64_t tag, std::uint64_t chain_start,
                                std::uint64_t chain_end);

// The RQ ALPHA_1 values of passes 1 .. pass_count - 1 from the later-pass block.
std::vector<std::uint64_t> parse_pass_packets(ByteSpan file, std::uint64_t block_start,
                                              std::uint64_t chain_end, std::uint32_t pass_count);

// Decodes one strip batch into `model` (vertices, indices, bounds, strip infos,
// batch count) and appends its colour strip. Returns the offset just after "MSCL".
std::uint64_t decode_kti_stream(WxmModel& model, ByteSpan file, std::uint64_t payload_start,
                                std::uint64_t payload_end, std::uint32_t vertex_count,
                                std::uint64_t colour_offset, std::uint64_t end_offset,
                                const std::array<float, 3>& origin, std::uint32_t vertex_total,
                                std::vector<WxmColourStrip>& colour_strips);

// Consumes the u32 `expected` at the cursor.
void expect_kti_word(KtiCursor& cursor, std::uint32_t expected);

// Checks one attribute block and moves past its data and padding; returns the
// data's offset.
std::uint64_t expect_kti_unpack(KtiCursor& cursor, std::uint32_t vertex_count, std::uint32_t slot,
                                std::uint32_t mode, std::uint32_t mask,
                                const std::array<std::uint32_t, 4>& row, std::uint32_t command,
                                std::uint64_t data_length);

// ---- Colour patches ----------------------------------------------------------

// A caller's local copy of a run of the scene's vertices.
struct WxmVertexCopySpan {
    std::uint64_t first_vertex = 0;  // in the scene's numbering
    WxmVertex* vertices = nullptr;
    std::uint64_t count = 0;
};

std::vector<WxmColourPatch> parse_colour_patches(ByteSpan file, std::uint32_t count,
                                                 std::uint32_t table_offset,
                                                 std::span<const WxmColourStrip> strips);

// Applies (adds) or reverts (subtracts) one patch set on three colour bytes per
// vertex. Bit `bit` (modulo 32) of `mask` records whether the set is applied; a
// set already in the requested state changes nothing and returns false. A span
// that does not fit raises after the bit was flipped and earlier spans applied:
// the caller abandons the level.
bool toggle_colour_patch(std::uint32_t& mask, const WxmColourPatch& patch, std::uint32_t bit,
                         bool apply, std::span<std::uint8_t> colours,
                         std::vector<std::uint32_t>* changed = nullptr);

// Copies the colours of the changed vertices (sorted ascending) into the local
// copies that hold them; returns the number of vertex colours copied.
std::uint64_t copy_changed_colours(std::span<const std::uint32_t> changed,
                                   std::span<const std::uint8_t> colours,
                                   std::span<const WxmVertexCopySpan> copies);

// ---- The model file -------------------------------------------------------------

WxmModel parse_wxm_model(ByteSpan file);

// The four bytes at `offset` must equal `marker`.
void expect_chunk_marker(ByteSpan file, std::uint64_t offset, const char (&marker)[5]);

// Three floats, none infinite or NaN (subnormal values pass).
std::array<float, 3> read_model_vec3(ByteSpan file, std::uint64_t offset);

}  // namespace tovik

// The WXM model file: header, texture names, materials, meshes and their strips.

#include "wxm_model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace tovik {
namespace {

// Also the offset of the first texture name, which follows the header directly.
constexpr std::uint64_t kHeaderBytes = 112;
constexpr std::uint32_t kMaxVertices = 1000000;
constexpr std::uint32_t kMaxMeshes = 65536;
constexpr std::uint32_t kMaxTextures = 4096;
constexpr std::uint32_t kMaxMaterials = 4096;
constexpr std::uint32_t kMaxStrips = 65536;
constexpr std::uint64_t kMaterialBytes = 92;
constexpr std::uint64_t kMeshBytes = 16;
// Four marker bytes, a four-byte chain offset and two 12-byte halves.
constexpr std::uint64_t kStripBytes = 32;
constexpr std::uint32_t kChainEndTag = 0x70000000u;
constexpr std::uint32_t kAllowedMaterialFlags = 0x36u;
// Exclusive limit: kinds 0 to 29 pass.
constexpr std::uint32_t kMaxPassKind = 30;
// Decoded positions may stray this far outside the declared bounds.
constexpr float kBoundsSlack = 1.0f / 128.0f;

[[noreturn]] void wxm_model_fail(const char* message) {
    throw std::runtime_error(message);
}

// Compares exactly four bytes, so the marker must point to at least four characters; a terminator
// is not compared.
bool marker_at(ByteSpan file, std::uint64_t offset, const char* marker) {
    const ByteSpan bytes = read_bytes_at(file, offset, 4);
    return std::memcmp(bytes.data(), marker, 4) == 0;
}

// Names are packed one after another, each ended by a zero byte, and must all end before the
// material table. Bytes left between the last name and the table are not examined.
void read_texture_names(WxmModel& model, ByteSpan file, std::uint32_t count,
                        std::uint64_t material_table) {
    std::uint64_t offset = kHeaderBytes;
    model.textures.reserve(count);
    for (std::uint32_t t = 0; t < count; ++t) {
        std::string name;
        for (;;) {
            if (offset >= material_table) wxm_model_fail("Unterminated model texture name");
            const std::uint8_t byte = read_u8_at(file, offset++);
            if (byte == 0) break;
            // Only printable ASCII without path separators or a colon is accepted, so a name
            // cannot carry a directory or drive prefix.
            if (byte < 0x20 || byte > 0x7E || byte == '/' || byte == ':' || byte == '\\')
                wxm_model_fail("Invalid model texture basename");
            name.push_back(char(byte));
        }
        if (name.empty()) wxm_model_fail("Unterminated model texture name");
        model.textures.push_back(std::move(name));
    }
}

// Needs model_word to be set already, since it is copied into each material. The list must be
// complete before meshes are read, because they check their material index against it and hold
// references into it.
void read_materials(WxmModel& model, ByteSpan file, std::uint32_t count, std::uint64_t table,
                    std::uint32_t texture_count) {
    model.materials.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t record = table + kMaterialBytes * i;
        expect_chunk_marker(file, record, "MTRL");
        WxmMaterial material;
        material.flags = read_u32_at(file, record + 4);
        material.shader = read_u32_at(file, record + 72);
        const std::uint32_t passes = read_u32_at(file, record + 88);
        material.texture = read_u32_at(file, record + 56);
        // The shader word at +72 is also the kind of pass 0, and the texture at +56 is its
        // texture, so the first pass can only have kind 2 or 13. Limiting passes to 4 keeps the
        // loop below inside the record: the textures end at +72 and the kinds at +88, where the
        // count sits.
        if ((material.flags & ~kAllowedMaterialFlags) != 0 ||
            (material.shader != 2 && material.shader != 13) || passes < 1 || passes > 4 ||
            material.texture >= texture_count)
            wxm_model_fail("Unsupported material flags, shader, pass count or texture index");
        for (std::uint64_t p = 0; p < passes; ++p) {
            WxmMaterialPass pass;
            pass.texture = read_u32_at(file, record + 56 + 4 * p);
            pass.kind = read_u32_at(file, record + 72 + 4 * p);
            if (pass.texture >= texture_count || pass.kind >= kMaxPassKind)
                wxm_model_fail("Invalid active material pass");
            material.passes.push_back(pass);
        }
        material.model_word = model.model_word;
        material.animation = {read_u32_at(file, record + 8), read_u32_at(file, record + 12)};
        model.materials.push_back(std::move(material));
    }
}

// The bytes from a batch's end to its payload's end must be zero padding.
void expect_payload_tail(ByteSpan file, std::uint64_t batch_end, const DmaPayload& payload) {
    // Must come before the length is computed, as the unsigned subtraction would wrap for a batch
    // that overruns its payload.
    if (batch_end > payload.end) wxm_model_fail("KTI batch exceeds DMA payload");
    const ByteSpan tail = read_bytes_at(file, batch_end, payload.end - batch_end);
    if (std::any_of(tail.begin(), tail.end(), [](std::uint8_t b) { return b != 0; }))
        wxm_model_fail("Unexpected data after KTI batch");
}

// Carries the state shared by the strips while meshes are read. It refers to the model rather than
// owning it, and the vertex total and chain limits must be filled in before read_meshes runs. The
// colour strips collected here are later used to bind the colour patches.
struct ModelReader {
    ByteSpan file;
    WxmModel& model;
    std::array<float, 3> origin{};
    std::uint32_t vertex_total = 0;
    std::uint64_t chain_start = 0;
    std::uint64_t chain_end = 0;
    std::vector<WxmColourStrip> colour_strips;

    std::uint64_t decode_half(const DmaPayload& payload, std::uint64_t start, std::uint64_t strip,
                              int half) {
        // The three words of half 0 start at strip + 8 and those of half 1 at strip + 20. The
        // returned offset is where the decoded batch ends, which the caller uses as the start of
        // the next batch or of the padding check.
        const std::uint64_t fields = strip + 8 + 12 * std::uint64_t(half);
        return decode_kti_stream(model, file, start, payload.end, read_u32_at(file, fields),
                                 read_u32_at(file, fields + 4), read_u32_at(file, fields + 8),
                                 origin, vertex_total, colour_strips);
    }

    // Decodes the two halves of a strip in order, following the chain from the strip's own tag.
    // The material is changed too: render states found on the way are stored in it.
    void read_strip(WxmMaterial& material, std::uint64_t strip, bool first_strip) {
        expect_chunk_marker(file, strip, "STPR");
        const DmaPayload first =
            walk_model_dma_chain(file, read_u32_at(file, strip + 4), chain_start, chain_end);
        if (first.rq_alpha) {
            // A material holds a single value, so strips that carry one must agree, including
            // strips of other meshes using the same material. A strip without one leaves the
            // stored value alone.
            if (material.rq_alpha && *material.rq_alpha != *first.rq_alpha)
                wxm_model_fail("Material strips carry different RQ ALPHA render states");
            material.rq_alpha = first.rq_alpha;
        }
        const bool multi_pass = material.passes.size() > 1;
        std::uint64_t next_tag = first.next_tag;
        const std::uint64_t half0_end = decode_half(first, first.start, strip, 0);
        // The first strip of a mesh and any strip of a multi-pass material keep their halves in
        // two payloads, each followed by its own padding. Other strips pack both into one payload,
        // so half 1 starts where half 0 ended and the padding is checked only once.
        if (first_strip || multi_pass) {
            expect_payload_tail(file, half0_end, first);
            // A render-state packet before the second half's payload carries
            // nothing the model keeps.
            const DmaPayload second = walk_model_dma_chain(file, next_tag, chain_start, chain_end);
            next_tag = second.next_tag;
            expect_payload_tail(file, decode_half(second, second.start, strip, 1), second);
        } else {
            expect_payload_tail(file, decode_half(first, half0_end, strip, 1), first);
        }
        if (multi_pass) {
            // The packets for later passes begin at the tag after the second payload, which is why
            // next_tag was moved on above.
            const std::vector<std::uint64_t> values = parse_pass_packets(
                file, next_tag, chain_end, std::uint32_t(material.passes.size()));
            for (std::size_t k = 0; k < values.size(); ++k) {
                // Pass 0 has its value in the material itself, so values[0] belongs to pass 1. As
                // there, a value set by an earlier strip must match.
                auto& slot = material.passes[k + 1].rq_alpha;
                if (slot && *slot != values[k])
                    wxm_model_fail("Material strips carry different later-pass RQ ALPHA");
                slot = values[k];
            }
        }
    }

    void read_meshes(std::uint32_t count, std::uint64_t table) {
        model.meshes.reserve(count);
        for (std::uint64_t m = 0; m < count; ++m) {
            const std::uint64_t record = table + kMeshBytes * m;
            const bool single = marker_at(file, record, "MSHS");
            if (!single && !marker_at(file, record, "MSHM"))
                wxm_model_fail("Invalid mesh chunk marker");
            const std::uint32_t strips = read_u32_at(file, record + 4);
            const std::uint64_t strip_table = read_u32_at(file, record + 8);
            const std::uint32_t material_index = read_u32_at(file, record + 12);
            if (strips < 1 || strips > kMaxStrips || material_index >= model.materials.size())
                wxm_model_fail("Invalid strip/material count");
            WxmMaterial& material = model.materials[material_index];
            // MSHS requires a one-pass material and MSHM one with several passes; read_strip
            // relies on the pass count to choose the payload layout.
            if (single != (material.passes.size() == 1))
                wxm_model_fail("Mesh tag does not match material pass count");
            // The bytes are not used here; the call covers the range of the whole strip table
            // before any strip is decoded.
            read_bytes_at(file, strip_table, kStripBytes * strips);
            const auto first_index = std::uint32_t(model.indices.size());
            for (std::uint64_t s = 0; s < strips; ++s)
                read_strip(material, strip_table + kStripBytes * s, s == 0);
            // The index range is whatever the strips appended since first_index, so meshes occupy
            // consecutive runs of the shared index list in file order.
            model.meshes.push_back({material_index, first_index,
                                    std::uint32_t(model.indices.size()) - first_index, 0});
        }
    }
};

// The decoder keeps the bounds of the indexed vertices; they must be finite and
// inside the declared bounds with a little slack.
void check_bounds(const WxmModel& model) {
    for (int a = 0; a < 3; ++a) {
        const float lo = model.bounds_min[a], hi = model.bounds_max[a];
        // The negated comparisons also reject a NaN limit. With a declared maximum of 2.0, a
        // decoded 2.0078125 still passes.
        if (!std::isfinite(lo) || !std::isfinite(hi) ||
            !(lo >= model.declared_min[a] - kBoundsSlack) ||
            !(hi <= model.declared_max[a] + kBoundsSlack))
            wxm_model_fail("Decoded mesh exceeds declared bounds");
    }
}

}  // namespace

// The array type admits a four-character literal plus its terminator, which matches the four bytes
// marker_at compares. The failing offset goes into the message.
void expect_chunk_marker(ByteSpan file, std::uint64_t offset, const char (&marker)[5]) {
    if (!marker_at(file, offset, marker))
        throw std::runtime_error("Invalid model chunk marker at " + std::to_string(offset));
}

std::array<float, 3> read_model_vec3(ByteSpan file, std::uint64_t offset) {
    std::array<float, 3> v{};
    for (std::uint64_t i = 0; i < 3; ++i)
        v[i] = read_finite_f32_at(file, offset + 4 * i, "Nonfinite model value");
    return v;
}

// Checks the header counts and tables first, then reads names, materials, meshes and colour
// patches in that order, as the later steps use results of the earlier ones. Any failed check
// throws, so no partly read model is returned.
WxmModel parse_wxm_model(ByteSpan file) {
    if (file.size() < kHeaderBytes) wxm_model_fail(kBinaryFieldOutsideInput);
    expect_chunk_marker(file, 0, "WXMS");
    if (read_u32_at(file, 100) != 0) wxm_model_fail("Relocated WXMS models are unsupported");

    const std::uint32_t vertices = read_u32_at(file, 8);
    const std::uint32_t meshes = read_u32_at(file, 16);
    const std::uint32_t textures = read_u32_at(file, 20);
    const std::uint32_t materials = read_u32_at(file, 24);
    // Vertices and meshes must both be zero or both be non-zero: 0 vertices with 3 meshes is
    // rejected. An empty model still needs at least one texture and one material.
    const bool empty = vertices == 0 && meshes == 0;
    const bool geometry_ok =
        empty || (vertices != 0 && meshes != 0 && vertices <= kMaxVertices && meshes <= kMaxMeshes);
    if (!geometry_ok || textures < 1 || textures > kMaxTextures || materials < 1 ||
        materials > kMaxMaterials)
        throw std::runtime_error("WXMS count exceeds supported limits (vertices " +
                                 std::to_string(vertices) + ", meshes " + std::to_string(meshes) +
                                 ", textures " + std::to_string(textures) + ", materials " +
                                 std::to_string(materials) + ")");

    const std::uint64_t material_table = read_u32_at(file, 80);
    const std::uint64_t mesh_table = read_u32_at(file, 84);
    read_bytes_at(file, material_table, kMaterialBytes * materials);
    read_bytes_at(file, mesh_table, kMeshBytes * meshes);

    const std::uint64_t chain_start = read_u32_at(file, 92);
    const std::uint64_t chain_end = read_u32_at(file, 96);
    // The end offset must hold the end tag itself. Equal start and end offsets are accepted only
    // for an empty model.
    if (chain_start > chain_end || (chain_start == chain_end && !empty) ||
        read_u32_at(file, chain_end) != kChainEndTag)
        wxm_model_fail("Unsupported WXMS DMA boundary");

    WxmModel model;
    ModelReader reader{file, model, {}, 0, 0, 0, {}};
    reader.origin = read_model_vec3(file, 32);
    // Triangles never outnumber vertices, so both lists are reserved once and
    // grow no further while the batches decode.
    const std::uint64_t reserve = std::min<std::uint64_t>(vertices, file.size() / 16);
    // The file size caps the reservation, so a large header count alone cannot claim much memory:
    // 1000000 vertices declared in a 16000-byte file reserve room for 1000 vertices and 3000
    // indices.
    model.vertices.reserve(reserve);
    model.indices.reserve(3 * reserve);
    model.declared_min = read_model_vec3(file, 48);
    model.declared_max = read_model_vec3(file, 64);
    model.model_word = read_u32_at(file, 4);
    // These are the fourth words after the two bounds vectors, at 48 + 12 and 64 + 12.
    model.declared_min_w = read_f32_at(file, 60);
    model.declared_max_w = read_f32_at(file, 76);

    read_texture_names(model, file, textures, material_table);
    read_materials(model, file, materials, material_table, textures);

    reader.vertex_total = vertices;
    reader.chain_start = chain_start;
    reader.chain_end = chain_end;
    reader.read_meshes(meshes, mesh_table);

    // Has to follow read_meshes, which fills the colour strips that the patch targets are matched
    // against.
    model.colour_patches = parse_colour_patches(file, read_u32_at(file, 28), read_u32_at(file, 88),
                                                reader.colour_strips);

    // An empty model has no decoded vertices, so neither the totals nor the bounds are checked.
    if (!empty) {
        if (model.vertices.size() != vertices || model.indices.empty())
            wxm_model_fail("Vertex total differs from header or mesh has no triangles");
        check_bounds(model);
    }
    return model;
}

}  // namespace tovik

/*
 * Skins decoded chunks on the processor and joins them into one triangle mesh. The palette builder
 * packs a position and a normal matrix per bone into 32 floats, and chunk skinning indexes that
 * palette by bone to write ten floats per vertex. The mesh reader takes the chunks in order,
 * because a table of 38 slots carries vertex indices from one chunk to the next and the strips are
 * resolved through it. Morphing comes first: it bakes weighted byte deltas into a copy of the
 * model, which is then skinned like a plain one. A failure throws and can leave the output partly
 * filled.
 */
#include "skm_skinning.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "ordinary_lanes.h"

namespace tovik {
namespace {

[[noreturn]] void skm_skinning_fail(const char* message) {
    throw std::runtime_error(message);
}

constexpr const char* kNonfinite = "SKM nonfinite input or arithmetic";
constexpr const char* kMorphScalar = "SKM unsupported morph scalar or arithmetic";

float checked(float value) {
    if (!std::isfinite(value)) skm_skinning_fail(kNonfinite);
    return value;
}

// The morph bake sends its inputs and each intermediate result through this test, so that a bad
// value is reported with the morph message and not the skinning one.
float morph_checked(float value) {
    if (!finite_normal_or_zero(value)) skm_skinning_fail(kMorphScalar);
    return value;
}

// v x 0 is 0 for every finite v and NaN for infinity and NaN, and a NaN
// survives every later sum: eight independent lanes of such sums test many
// values without a branch, with one comparison at the end.
struct FiniteProbe {
    std::array<float, 8> lanes{};

    // This relies on strict floating-point rules: a build mode that assumes finite math could fold
    // v * 0 to 0, and the probe would then accept everything.
    void add(std::size_t lane, float v) { lanes[lane] = lanes[lane] + v * 0.0f; }
    bool finite() const {
        const float a = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
        const float b = (lanes[4] + lanes[5]) + (lanes[6] + lanes[7]);
        // The sum is 0 when all lanes are clean. A NaN in one lane makes the sum NaN, which
        // compares unequal to 0, so the result is false.
        return a + b == 0.0f;
    }
};

// The palette's matrices are tested by their bits, four at a time: a
// value's magnitude past the largest finite float's is infinite or NaN. The
// answer is the probe's, and a processor reading denormals as zero gives it
// too; the skinning reads every bone's matrices a frame.
void check_finite(std::span<const float> values) {
    using Lanes = FastLanes;
    Lanes::I outside = Lanes::splat_i(0);
    std::size_t i = 0;
    for (; i + 4 <= values.size(); i += 4)
        outside = Lanes::or_i(outside, nonfinite_signs<Lanes>(Lanes::load(values.data() + i)));
    bool finite = !any_outside_ordinary<Lanes>(outside);
    for (; i < values.size(); ++i) finite = finite && std::isfinite(values[i]);
    if (!finite) skm_skinning_fail(kNonfinite);
}

// Of finite matrices: column c of the product is
// ((A0 b[4c] + A1 b[4c+1]) + A2 b[4c+2]) + A3 b[4c+3], A_k being a's column k,
// worked out in the lanes with b's columns as the weights (a product of two
// floats has the same bits either way round). Each result is checked once:
// with no division, a product or sum that overflows or turns NaN leaves every
// later value of its chain infinite or NaN, so finite results mean every step
// was finite.
SkmMatrix multiply(const SkmMatrix& a, const SkmMatrix& b) {
    SkmMatrix p;
    if (!finite_row_products<FastLanes>(b.data(), a.data(), p.data())) skm_skinning_fail(kNonfinite);
    return p;
}

// Mp x (x, y, z, 1), row r: ((Mp[r] x + Mp[4 + r] y) + Mp[8 + r] z) + Mp[12 + r].
float position_row(const float* m, std::size_t r, float x, float y, float z) {
    // With an identity rotation, m[12] = 5 and x = 2, row 0 gives (2 + 0) + 0 + 5 = 7. The
    // grouping is part of the result, since regrouping float sums can change the last bit.
    float sum = checked(checked(m[r] * x) + checked(m[4 + r] * y));
    sum = checked(sum + checked(m[8 + r] * z));
    return checked(sum + m[12 + r]);
}

// One influence over `count` vertices: position rows as position_row
// computes them, normal rows as Mn x (nx, ny, nz, 0): (Mn[r] nx + Mn[4 + r]
// ny) + Mn[8 + r] nz; times the weight when weighted; written, or added to
// what earlier influences wrote. Unchecked: the caller checks the results.
template <bool Weighted, bool Accumulate>
void blend_influence(const SkmVertex* vertices, const float* weights, const float* mp,
                     const float* mn, std::size_t count, std::array<float, 10>* out) {
    for (std::size_t k = 0; k < count; ++k) {
        const SkmVertex& vertex = vertices[k];
        const float x = vertex.position[0], y = vertex.position[1], z = vertex.position[2];
        const float nx = vertex.normal[0], ny = vertex.normal[1], nz = vertex.normal[2];
        float* o = out[k].data();
        float p[4], n[4];
        // All four rows are computed, so w is skinned like x, y and z. The normal rows leave out
        // mn[12..15], so a translation in the normal matrix has no effect.
        for (std::size_t r = 0; r < 4; ++r) {
            p[r] = ((mp[r] * x + mp[4 + r] * y) + mp[8 + r] * z) + mp[12 + r];
            n[r] = (mn[r] * nx + mn[4 + r] * ny) + mn[8 + r] * nz;
        }
        // Nothing renormalizes the weights. With matrices whose last row is 0 0 0 1, weights 0.25
        // and 0.75 on one vertex bring w to 1, while weights that sum to 0.9 leave it at 0.9.
        if constexpr (Weighted) {
            const float w = weights[k];
            for (std::size_t r = 0; r < 4; ++r) {
                p[r] = p[r] * w;
                n[r] = n[r] * w;
            }
        }
        for (std::size_t r = 0; r < 4; ++r) {
            if constexpr (Accumulate) {
                o[r] = o[r] + p[r];
                o[4 + r] = o[4 + r] + n[r];
            } else {
                o[r] = p[r];
                o[4 + r] = n[r];
            }
        }
    }
}

// Checks the program number first, then the chunk's shape, then either takes the rigid path or
// blends the influences. `out` must have room for one row per vertex, up to 30 rows.
void skin_chunk(const SkmChunk& chunk, const SkinContext& skin, const MorphContext& morph,
                std::array<float, 10>* out) {
    if (morph && *morph != 0) skm_skinning_fail("SKM active morph targets are not supported");
    const std::uint16_t e = chunk.program;
    bool rigid = false, single = false;
    // The program number decides three things: whether only positions are written (12, 14),
    // whether exactly one influence is required (8, 10, 16, 18), and whether the caller must pass
    // an engaged morph context (16 to 22).
    switch (e) {
        case 12:
        case 14:
            rigid = true;
            break;
        case 8:
        case 10:
            single = true;
            break;
        case 16:
        case 18:
            if (!morph) skm_skinning_fail("SKM morph program requires explicit base-shape context");
            single = true;
            break;
        case 20:
        case 22:
            if (!morph) skm_skinning_fail("SKM morph program requires explicit base-shape context");
            break;
        case 24:
        case 26:
        case 28:
        case 30:
            break;
        default:
            skm_skinning_fail("SKM microprogram has no recovered model-space skinning contract");
    }
    if (single && chunk.influences.size() != 1)
        skm_skinning_fail("SKM microprogram requires single-bone render branch");
    // This bound has to come before the memset: read_skm_meshes reserves at most 30 rows per
    // chunk, so a larger chunk must fail before anything is written.
    const std::size_t v = chunk.vertices.size();
    if (v < 1 || v > 30 || chunk.influences.empty() || chunk.influences.size() > 8)
        skm_skinning_fail("SKM unsupported skin chunk");
    // What the program does not write (normals of rigid chunks, vertices no
    // influence covers) stays 0.
    std::memset(out, 0, v * sizeof(*out));

    if (rigid) {
        // A rigid chunk follows one bone, the front influence; its weights and any further
        // influences are not read.
        const SkmInfluence& first = chunk.influences.front();
        if (first.bone < 0 || static_cast<std::uint32_t>(first.bone) >= skin.bone_count)
            skm_skinning_fail("SKM invalid skin influence");
        // An entry is 32 floats, so bone 3 starts at float 96.
        const float* mp = skin.palette + 32 * static_cast<std::size_t>(first.bone);
        // Just the position half is tested, because this path never reads the normal half.
        check_finite(std::span(mp, 16));
        for (std::size_t o = 0; o < v; ++o) {
            const SkmVertex& vertex = chunk.vertices[o];
            checked(vertex.uv[0]);
            checked(vertex.uv[1]);
            for (std::size_t r = 0; r < 3; ++r) {
                out[o][r] =
                    position_row(mp, r, vertex.position[0], vertex.position[1], vertex.position[2]);
            }
            out[o][3] =
                position_row(mp, 3, vertex.position[0], vertex.position[1], vertex.position[2]);
            out[o][8] = vertex.uv[0];
            out[o][9] = vertex.uv[1];
        }
        return;
    }

    FiniteProbe probe;
    // The inputs are tested here and not only through the results: a vertex that no influence
    // covers stays 0 in the output and would hide a bad input. The eight input floats of a vertex
    // fill the eight lanes, and u and v are copied on the way because the blend leaves columns 8
    // and 9 alone.
    for (std::size_t o = 0; o < v; ++o) {
        const SkmVertex& vertex = chunk.vertices[o];
        for (std::size_t c = 0; c < 3; ++c) {
            probe.add(c, vertex.position[c]);
            probe.add(3 + c, vertex.normal[c]);
        }
        probe.add(6, vertex.uv[0]);
        probe.add(7, vertex.uv[1]);
        out[o][8] = vertex.uv[0];
        out[o][9] = vertex.uv[1];
    }
    if (!probe.finite()) skm_skinning_fail(kNonfinite);
    for (std::size_t j = 0; j < chunk.influences.size(); ++j) {
        const SkmInfluence& influence = chunk.influences[j];
        // The bone is tested before it indexes the palette, and the range before it indexes the
        // vertices. With v = 10, a range starting at 6 may hold at most 4 weights.
        if (influence.bone < 0 || static_cast<std::uint32_t>(influence.bone) >= skin.bone_count ||
            influence.weights.empty() || influence.first_vertex + influence.weights.size() > v) {
            skm_skinning_fail("SKM invalid skin influence");
        }
        // The first influence overwrites its rows and later ones add to theirs. Rows past the end
        // of the first range start from the zeros of the memset.
        if (j == 0 && influence.first_vertex != 0)
            skm_skinning_fail("SKM unsupported first skin range");
        const float* entry = skin.palette + 32 * static_cast<std::size_t>(influence.bone);
        check_finite(std::span(entry, 32));
        const float* mp = entry;
        const float* mn = entry + 16;
        const bool only = chunk.influences.size() == 1;
        // A lone influence is blended without multiplying by its weights, so a weight other than 1
        // would be silently dropped if it were not refused here.
        if (only && std::any_of(influence.weights.begin(), influence.weights.end(),
                                [](float w) { return w != 1.0f; })) {
            skm_skinning_fail("SKM single influence must use implicit weight one");
        }
        // A lone influence covers the whole chunk whatever its range says: with 12 vertices and 5
        // weights of 1, all 12 are transformed.
        const std::size_t first = only ? 0 : influence.first_vertex;
        const std::size_t count = only ? v : influence.weights.size();
        // Checked once per influence: with finite inputs, a product or sum
        // that overflows or turns NaN leaves every later sum and product of
        // it nonfinite, so the written values show it.
        const float* weights = only ? nullptr : influence.weights.data();
        // The first of several influences assigns instead of adding to the zeroed row, which keeps
        // a -0.0 result that 0.0 + -0.0 would turn into +0.0.
        if (only) {
            blend_influence<false, false>(chunk.vertices.data() + first, weights, mp, mn, count,
                                          out + first);
        } else if (j == 0) {
            blend_influence<true, false>(chunk.vertices.data() + first, weights, mp, mn, count,
                                         out + first);
        } else {
            blend_influence<true, true>(chunk.vertices.data() + first, weights, mp, mn, count,
                                        out + first);
        }
        // Columns 8 and 9 are left out because u and v went through the probe with the inputs.
        for (std::size_t k = 0; k < count; ++k) {
            for (std::size_t c = 0; c < 8; ++c) probe.add(c, out[first + k][c]);
        }
        if (!probe.finite()) skm_skinning_fail(kNonfinite);
    }
}

}  // namespace

// Builds one entry per bone. Positions use pose x (extra x offset) and normals use pose x offset,
// so an extra matrix moves the vertices without affecting the lighting normals. `extras` may be
// empty, in which case both halves are equal.
void build_skm_palette_into(std::span<const SkmMatrix> pose, std::span<const SkmMatrix> offsets,
                            std::span<const SkmMatrix> extras,
                            std::vector<SkmPaletteEntry>& palette) {
    const std::size_t n = pose.size();
    if (n < 1 || n > 21 || offsets.size() != n || (!extras.empty() && extras.size() != n)) {
        skm_skinning_fail("SKM palette count mismatch");
    }
    // Every matrix is tested before the first product, because multiply relies on finite inputs
    // and looks at its results alone.
    for (auto list : {pose, offsets, extras}) {
        for (const SkmMatrix& m : list) check_finite(m);
    }
    palette.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const SkmMatrix normal = multiply(pose[i], offsets[i]);
        // Read right to left for a column vector: the offset acts first, then the extra, then the
        // pose.
        const SkmMatrix position =
            extras.empty() ? normal : multiply(pose[i], multiply(extras[i], offsets[i]));
        std::copy(position.begin(), position.end(), palette[i].begin());
        // The normal matrix goes to floats 16..31, where skin_chunk looks for it.
        std::copy(normal.begin(), normal.end(), palette[i].begin() + 16);
    }
}

std::vector<SkmPaletteEntry> build_skm_palette(std::span<const SkmMatrix> pose,
                                               std::span<const SkmMatrix> offsets,
                                               std::span<const SkmMatrix> extras) {
    std::vector<SkmPaletteEntry> palette;
    build_skm_palette_into(pose, offsets, extras, palette);
    return palette;
}

// Skins each chunk into its own run of rows, records where its vertices landed in the slot table,
// then turns its strip into triangles. Indices in the triangles refer to the whole mesh, not to a
// chunk.
void read_skm_meshes(const SkmModel& model, const SkinContext& skin, const MorphContext& morph,
                     SkmMesh& out) {
    // Cleared, not replaced: a caller that skins into the same mesh every
    // frame keeps its storage.
    out.triangles.clear();
    out.triangle_chunks.clear();
    if ((morph && *morph != 0) || model.chunks.empty() || model.chunks.size() > 127) {
        out.vertices.clear();
        if (morph && *morph != 0) skm_skinning_fail("SKM active morph targets are not supported");
        skm_skinning_fail("SKM unsupported mesh chunk count");
    }
    // Maps an output slot to a mesh vertex index, with -1 for a slot not yet written. It lives
    // across chunks, so a strip may use vertices of an earlier chunk. If chunk 0 writes 30
    // vertices at base 0 and chunk 1 writes 5 at base 0, slots 0..4 then hold 30..34 and slots
    // 5..29 still hold 5..29; triangles already emitted keep their old indices.
    std::array<std::int32_t, kSkmOutputSlots> slots;
    slots.fill(-1);
    std::size_t total = 0;
    // A chunk above 30 vertices fails before it writes: room for 30 is enough.
    for (const SkmChunk& chunk : model.chunks)
        total += std::min<std::size_t>(chunk.vertices.size(), 30);
    out.vertices.resize(total);  // each chunk zeroes its own rows first
    std::size_t start = 0;
    for (std::size_t c = 0; c < model.chunks.size(); ++c) {
        const SkmChunk& chunk = model.chunks[c];
        skin_chunk(chunk, skin, morph, out.vertices.data() + start);
        const auto v = static_cast<std::int32_t>(chunk.vertices.size());
        if (chunk.output_base > 38 || chunk.output_base + v > 38)
            skm_skinning_fail("SKM skin output range exceeds retained slots");
        for (std::int32_t k = 0; k < v; ++k) {
            slots[static_cast<std::size_t>(chunk.output_base + k)] =
                static_cast<std::int32_t>(start) + k;
        }
        // This runs after the chunk's own slots are filled, so a strip can name them. It covers
        // each entry, including those marked no_triangle, because these still serve as corners and
        // the loop below indexes without a test.
        for (const SkmPrimitive& primitive : chunk.primitives) {
            if (primitive.slot > 37 || slots[primitive.slot] == -1)
                skm_skinning_fail("SKM skin references unwritten output slot");
        }
        const auto& strip = chunk.primitives;
        // Each entry from the third on closes a triangle with the two before it. Odd positions
        // swap the first two corners to keep the winding: entries on vertices 0, 1, 2, 3 give (0,
        // 1, 2) and (2, 1, 3). Parity counts from the start of the strip and is not reset by a
        // skipped triangle.
        for (std::size_t j = 2; j < strip.size(); ++j) {
            if (strip[j].no_triangle) continue;
            const std::int32_t a = slots[strip[j - 2].slot], b = slots[strip[j - 1].slot],
                               s = slots[strip[j].slot];
            out.triangles.push_back(j % 2 == 0 ? std::array<std::int32_t, 3>{a, b, s}
                                               : std::array<std::int32_t, 3>{b, a, s});
            // Pushed together with the triangle, so both lists keep the same length and order.
            out.triangle_chunks.push_back(static_cast<std::int32_t>(c));
        }
        start += chunk.vertices.size();
    }
}

SkmMesh read_skm_meshes(const SkmModel& model, const SkinContext& skin, const MorphContext& morph) {
    SkmMesh mesh;
    read_skm_meshes(model, skin, morph, mesh);
    return mesh;
}

// Returns true when `out` holds a morphed copy, and false when the targets change nothing, in
// which case `out` is left untouched and the caller must use `model`. The validation runs before
// either answer, so malformed data fails even with an empty target list.
bool apply_skm_morph(const SkmModel& model, const MorphData& morph, const MorphTargets& targets,
                     SkmModel& out) {
    if (morph.kind > 1) skm_skinning_fail("SKM unknown morph kind");
    const bool face = morph.kind == 0;
    if (model.chunks.empty() || model.chunks.size() > 127 ||
        model.chunks.size() != morph.chunk_count) {
        skm_skinning_fail("SKM morph chunk count mismatch");
    }
    if (morph.shapes.empty() || morph.shapes.size() > 256)
        skm_skinning_fail("SKM morph shape count outside bounded domain");
    if (targets.size() > (face ? 8u : 2u)) skm_skinning_fail("SKM morph target limit");
    // A block holds one byte per component and vertex: 8 vertices x 4 components = 32 for a face,
    // 16 x 3 = 48 for a hand.
    const std::size_t block = face ? 32 : 48;
    for (const auto& [shape, weight] : targets) {
        morph_checked(weight);
        // The index must pass before the next line uses it. Shapes that no target names are not
        // inspected.
        if (shape >= morph.shapes.size()) skm_skinning_fail("SKM morph shape index outside table");
        const auto& blocks = morph.shapes[shape];
        if (blocks.size() != morph.chunk_count)
            skm_skinning_fail("SKM malformed morph shape chunk count");
        for (const auto& b : blocks) {
            // A face shape may leave out a chunk's block, which later counts as no movement; a
            // hand shape must supply each one.
            if (!face && !b) skm_skinning_fail("SKM dense hand shape has absent block");
            if (b && b->size() != block) skm_skinning_fail("SKM morph block extent");
        }
    }
    for (const SkmChunk& chunk : model.chunks) {
        const bool fits = face ? (chunk.program == 20 || chunk.program == 22)
                               : (chunk.program == 16 || chunk.program == 18);
        if (!fits) skm_skinning_fail("SKM shape kind does not match microprogram");
        const std::size_t v = chunk.vertices.size();
        // Together with the exact block size this bounds the delta reads below: the last face byte
        // is 7 * 4 + 3 = 31 and the last hand byte 15 * 3 + 2 = 47.
        if (v < 1 || v > (face ? 8u : 16u))
            skm_skinning_fail("SKM morph vertex count outside delta bank");
        if (!face && chunk.influences.size() != 1)
            skm_skinning_fail("SKM hand morph requires single-bone render branch");
        for (const SkmVertex& vertex : chunk.vertices) {
            for (float value : vertex.position) morph_checked(value);
            for (float value : vertex.normal) morph_checked(value);
            for (float value : vertex.uv) morph_checked(value);
        }
    }
    if (targets.empty()) return false;
    // A face skips the bake for a single zero target only; two zero targets still go through it. A
    // hand skips it when all its weights are zero.
    if (face && targets.size() == 1 && targets[0].second == 0.0f) return false;
    if (!face && targets[0].second == 0.0f && (targets.size() < 2 || targets[1].second == 0.0f))
        return false;
    // A hand's second target is dropped when its weight is 0, so it adds no term. A zero first
    // target followed by a nonzero second one keeps both.
    const std::size_t used =
        (!face && targets.size() == 2 && targets[1].second == 0.0f) ? 1 : targets.size();

    out = model;
    const std::size_t components = face ? 4 : 3;
    for (std::size_t i = 0; i < out.chunks.size(); ++i) {
        for (std::size_t j = 0; j < out.chunks[i].vertices.size(); ++j) {
            SkmVertex& vertex = out.chunks[i].vertices[j];
            // The fourth face component moves the normal's z. Hands have three components and do
            // not reach it.
            float* fields[4] = {&vertex.position[0], &vertex.position[1], &vertex.position[2],
                                &vertex.normal[2]};
            for (std::size_t k = 0; k < components; ++k) {
                // The targets' terms are summed first and added to the base value once; adding
                // them to the base one by one could round differently.
                float delta = 0.0f;
                for (std::size_t t = 0; t < used; ++t) {
                    const auto& b = morph.shapes[targets[t].first][i];
                    // 128 is the neutral byte, so an absent block gives a delta of 0.
                    const int byte = b ? (*b)[j * components + k] : 128;
                    // Byte 192 at weight 0.5 gives 64 / 256 * 0.5 = 0.125. At weight 1 the bytes
                    // span -0.5 to 127 / 256.
                    const float term = morph_checked((static_cast<float>(byte - 128) / 256.0f) *
                                                     targets[t].second);
                    delta = t == 0 ? term : morph_checked(delta + term);
                }
                *fields[k] = morph_checked(*fields[k] + delta);
            }
        }
    }
    return true;
}

// Bakes the morph and skins the result. `scratch` is the caller's storage for the baked copy and
// holds a meaningful model only when the bake was applied.
void read_skm_meshes_morphed(const SkmModel& model, const SkinContext& skin, const MorphData& morph,
                             const MorphTargets& targets, SkmModel& scratch, SkmMesh& out) {
    const bool zero_single = targets.size() == 1 && targets[0].second == 0.0f;
    if (morph.kind == 0 && !zero_single) {
        // skin_chunk applies a lone influence to all vertices regardless of its range, so a range
        // that does not match the vertex count is refused here, before it can be ignored.
        for (const SkmChunk& chunk : model.chunks) {
            if (chunk.influences.size() != 1) continue;
            const SkmInfluence& only = chunk.influences.front();
            if (only.first_vertex != 0 || only.weights.size() != chunk.vertices.size()) {
                skm_skinning_fail(
                    "SKM active face single-bone range differs from render vertex count");
            }
        }
    }
    const bool applied = apply_skm_morph(model, morph, targets, scratch);
    // The engaged 0 is passed even when nothing was baked, since programs 16 to 22 refuse to run
    // without it.
    read_skm_meshes(applied ? scratch : model, skin, MorphContext{0}, out);
}

}  // namespace tovik

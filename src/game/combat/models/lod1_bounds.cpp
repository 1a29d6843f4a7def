/*
 * Grows a model's bounding box over its LOD1 vertices while following the console's float rules.
 * compute_lod1_bounds builds bone matrices from the record, validates and decodes the chunks of
 * each eligible part, sends them through transform_chunk_vertices and folds the points into the
 * box at +0x3E0 and +0x3F0. The wx_ functions do the arithmetic, flushing denormals and throwing
 * where a console result is not reproduced. The box is updated in the record itself, so a throw
 * partway leaves it as widened up to then.
 */
#include "lod1_bounds.h"

#include <bit>
#include <span>
#include <stdexcept>
#include <string>

namespace tovik {

namespace {

constexpr std::string_view kTag = "0038d720";

std::uint32_t bits_of(float x) {
    return std::bit_cast<std::uint32_t>(x);
}

// Exponent 255 covers infinities and NaNs. Testing the bits avoids float comparisons, which a NaN
// would make false.
bool exponent_255(float x) {
    return (bits_of(x) & 0x7F800000u) == 0x7F800000u;
}

bool denormal(float x) {
    return (bits_of(x) & 0x7F800000u) == 0 && (bits_of(x) & 0x007FFFFFu) != 0;
}

// Keeps the sign, so a negative denormal becomes -0; that matters because wx_min_max tells the two
// zeros apart.
float flush(float x) {
    return denormal(x) ? std::bit_cast<float>(bits_of(x) & 0x80000000u) : x;
}

[[noreturn]] void lod1_bounds_refuse(std::string_view tag, std::string_view text) {
    throw std::runtime_error(std::string(tag) + ": " + std::string(text));
}

// Product and sum are separate steps, each flushed, so a weighted value below the normal range is
// added as zero.
float wx_product(float w, float x) {
    return wx_result(wx_operand(w, kTag) * wx_operand(x, kTag), kTag);
}

float wx_sum(float x, float y) {
    return wx_result(wx_operand(x, kTag) + wx_operand(y, kTag), kTag);
}

float model_float(const GunModel& model, std::size_t offset) {
    return std::bit_cast<float>(model_word_checked(model, offset, kTag));
}

// The fourth component of 1 lets the translation row m[3] take effect in wx_transform.
WxVector point_of(const SkmVertex& vertex) {
    return {vertex.position[0], vertex.position[1], vertex.position[2], 1.0f};
}

}  // namespace

float wx_operand(float x, std::string_view tag) {
    if (exponent_255(x)) lod1_bounds_refuse(tag, "WX0 operand with exponent 255 (not ported)");
    return flush(x);
}

// Needed after an operation as well as before it: two finite operands can still overflow, as 1e30f
// * 1e10f does, and that throws here instead of passing an infinity on.
float wx_result(float x, std::string_view tag) {
    if (exponent_255(x))
        lod1_bounds_refuse(tag, "WX0 result overflows (the interpreter clamps; not ported)");
    return flush(x);
}

float wx_add(float a, float b, std::string_view tag) {
    if (exponent_255(a) || exponent_255(b)) {
        lod1_bounds_refuse(tag, "add.s / vadd operand with exponent 255 (not ported)");
    }
    // Adds once with the raw operands and once with flushed ones, and accepts only equal bits. 1.0
    // plus a denormal agrees, since the denormal is lost in rounding. Two denormals of 0.75 *
    // 2^-126 do not: their raw sum is a normal number, their flushed sum is 0.
    const float c = flush(a + b);
    const float d = flush(flush(a) + flush(b));
    if (exponent_255(c) || exponent_255(d))
        lod1_bounds_refuse(tag, "add.s / vadd overflows (not ported)");
    if (bits_of(c) != bits_of(d)) {
        lod1_bounds_refuse(
            tag,
            "add.s / vadd on a denormal operand (interpreter and hardware differ; not ported)");
    }
    return d;
}

float wx_min_max(float a, float b, bool want_max, std::string_view tag) {
    if (exponent_255(a) || exponent_255(b) || denormal(a) || denormal(b)) {
        lod1_bounds_refuse(tag, "VMINI / VMAX operand not ported (denormal or exponent 255)");
    }
    // Comparing the two bools picks the larger value when want_max is set and the smaller one
    // otherwise. For 2 and 5 with want_max false, (2 > 5) == false holds, so a, the 2, is
    // returned.
    if (a != b) return (a > b) == want_max ? a : b;
    // Equal values with different bits can only be +0 and -0 here, as NaNs were refused above.
    if (bits_of(a) == bits_of(b)) return a;
    lod1_bounds_refuse(tag, "VMINI / VMAX of +0 and -0 (not ported)");
}

WxVector wx_transform(const WxMatrix& m, const WxVector& v, std::string_view tag) {
    WxVector out{};
    for (std::size_t k = 0; k < 4; ++k) {
        // Row vector times matrix: out[k] sums v[r] * m[r][k]. The terms are added in row order 0
        // to 3, and since float addition depends on order, rearranging them can change the last
        // bits. This first product passes through wx_result in the loop's first step.
        float acc = wx_operand(m[0][k], tag) * wx_operand(v[0], tag);
        for (std::size_t r = 1; r < 4; ++r) {
            const float p = wx_result(wx_operand(m[r][k], tag) * wx_operand(v[r], tag), tag);
            acc = wx_operand(p, tag) + wx_operand(wx_result(acc, tag), tag);
        }
        out[k] = wx_result(acc, tag);
    }
    return out;
}

std::vector<WxVector> transform_chunk_vertices(const SkmChunk& chunk,
                                               const BoneMatrices& matrices) {
    const std::size_t v = chunk.vertices.size();
    // The checks down to the first group's start run before a vertex is transformed, and the loops
    // below index vertices and matrices without further tests.
    if (v < 1 || v > 30) lod1_bounds_refuse(kTag, "chunk vertex count outside 1..30 (not ported)");
    const auto& groups = chunk.influences;
    if (groups.empty() || groups.size() > 8) {
        lod1_bounds_refuse(kTag, "chunk group count outside 1..8 (not ported)");
    }
    for (const SkmInfluence& group : groups) {
        // The cast makes a negative bone a huge number, so one comparison rejects it as well.
        if (static_cast<std::uint32_t>(group.bone) > 10) {
            lod1_bounds_refuse(
                kTag, "group bone outside the 11 matrices (WX0 qwords past 216 are stale)");
        }
        // Subtracting only after first_vertex > v is ruled out avoids an unsigned wrap. With 20
        // vertices, a group starting at 15 may hold 5 weights but not 6.
        if (group.weights.empty() || group.first_vertex > v ||
            group.weights.size() > v - group.first_vertex) {
            lod1_bounds_refuse(kTag, "group range outside the chunk (not ported)");
        }
    }
    // The loops below apply the first group's weight i to vertex i without adding its
    // first_vertex.
    if (groups[0].first_vertex != 0) {
        lod1_bounds_refuse(kTag, "the first group does not start at vertex 0 (not ported)");
    }
    std::vector<WxVector> out(v, WxVector{0, 0, 0, 0});
    const WxMatrix& m0 = matrices[static_cast<std::size_t>(groups[0].bone)];
    const std::size_t w0 = groups[0].weights.size();
    if (groups.size() > 1) {
        // The first group assigns its weighted points and later groups add theirs. A vertex with
        // weight 0.25 in the first group and 0.75 in the second ends as 0.25 * p0 + 0.75 * p1.
        for (std::size_t i = 0; i < w0; ++i) {
            const WxVector t = wx_transform(m0, point_of(chunk.vertices[i]), kTag);
            for (std::size_t l = 0; l < 4; ++l) out[i][l] = wx_product(groups[0].weights[i], t[l]);
        }
        for (std::size_t i = w0; i < v; ++i) {
            // A product instead of a plain zero keeps the sign: 0 times a negative translation is
            // -0. Later groups add to this starting value.
            for (std::size_t l = 0; l < 4; ++l) out[i][l] = wx_product(0.0f, m0[3][l]);
        }
        for (std::size_t g = 1; g < groups.size(); ++g) {
            const SkmInfluence& group = groups[g];
            const WxMatrix& m = matrices[static_cast<std::size_t>(group.bone)];
            for (std::size_t q = 0; q < group.weights.size(); ++q) {
                const std::size_t c = group.first_vertex + q;
                const WxVector t = wx_transform(m, point_of(chunk.vertices[c]), kTag);
                for (std::size_t l = 0; l < 4; ++l) {
                    out[c][l] = wx_sum(out[c][l], wx_product(group.weights[q], t[l]));
                }
            }
        }
    } else {
        // With a lone group the number of weights decides how many vertices are transformed; the
        // weight values themselves are not applied.
        for (std::size_t i = 0; i < w0; ++i) {
            out[i] = wx_transform(m0, point_of(chunk.vertices[i]), kTag);
        }
        // Vertices the lone group does not cover keep what the unpack left in
        // the output rows: the raw fields offset by the unpack's bias.
        constexpr float kBias = 32896.0f;
        for (std::size_t i = w0; i < v; ++i) {
            const SkmVertex& x = chunk.vertices[i];
            out[i] = {x.normal[0] + kBias, x.normal[1] + kBias, x.normal[2] + kBias,
                      x.uv[0] + kBias};
        }
    }
    return out;
}

std::vector<Lod1Chunk> compute_lod1_bounds(GunModel& model, const HogView& hog) {
    BoneMatrices matrices{};
    for (std::size_t i = 0; i < 11; ++i) {
        // Bone records are 32 bytes from +0x150. Eleven get a matrix, but parent index 11 is also
        // allowed: its three floats start at 0x150 + 0x160 = 0x2B0 and end before the part records
        // at +0x2C0.
        const std::size_t record = 0x150 + 32 * i;
        const auto parent = static_cast<std::int32_t>(model_word_checked(model, record + 12, kTag));
        if (parent < 0 || parent > 11) {
            lod1_bounds_refuse(
                kTag, "bone parent index outside the 12 GUN bones (reads the LOD records)");
        }
        const std::size_t parent_record = 0x150 + 32 * static_cast<std::size_t>(parent);
        WxMatrix& m = matrices[i];
        m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        for (std::size_t j = 0; j < 3; ++j) {
            // Adds the parent's offset as stored in its record, not the parent's finished matrix,
            // so only one level of the hierarchy counts and the order of the bones does not
            // matter. Offsets (1, 0, 0) and parent (0, 2, 0) give (1, 2, 0).
            const float from_parent = model_float(model, parent_record + 4 * j);
            m[3][j] = wx_add(model_float(model, record + 4 * j), from_parent, kTag);
        }
    }
    std::vector<Lod1Chunk> chunks;
    const std::uint8_t parts = model_byte_checked(model, 0x40C, kTag);
    for (std::size_t j = 0; j < parts; ++j) {
        bool role = false;
        for (std::size_t at :
             {std::size_t{0x410}, std::size_t{0x411}, std::size_t{0x412}, std::size_t{0x414}}) {
            // Signed, so 0xFF becomes -1 and matches no part. A part named by one of these four
            // bytes is left out of the box. The four are read even after a match, so an unwritten
            // one throws in any case.
            const auto index = static_cast<std::int8_t>(model_byte_checked(model, at, kTag));
            role = role || static_cast<std::int64_t>(j) == index;
        }
        if (role) continue;
        const std::size_t d = 0x340 + 16 * j;
        const std::uint32_t g = model_word_checked(model, d, kTag);
        // A start of 0 means no LOD1 mesh, and the count and descriptor fields are then not read,
        // so they may be unwritten.
        if (g == 0) continue;
        const std::uint8_t c = model_byte_checked(model, d + 7, kTag);
        if (c == 0) continue;
        const std::uint32_t a = model_word_checked(model, d + 8, kTag);
        // 64 bits wide, so adding up to 255 sizes of up to 255 * 16 bytes cannot wrap a start near
        // the top of the 32-bit range.
        std::int64_t end = g;
        for (std::size_t l = 0; l < c; ++l) {
            end += 16 * static_cast<std::int64_t>(
                            hog_byte_checked(hog, static_cast<std::int64_t>(a) + 2 + 2 * l, kTag));
        }
        if (end > hog.length) lod1_bounds_refuse(kTag, "LOD1 chunks run past the HOG");
        // Touches each byte so that an unreadable one is reported by its offset; the decoder below
        // gets a plain span without the defined map.
        for (std::int64_t p = a; p < end; ++p) (void)hog_byte_checked(hog, p, kTag);
        // Rounds 2 + 2 * c up to a multiple of 16: c = 7 gives 16, c = 8 gives 32. Passing also
        // proves that a lies below g, so the span length end - a cannot be negative.
        if (static_cast<std::int64_t>(g) - a !=
            static_cast<std::int64_t>((2 * c + 2 + 15) / 16 * 16)) {
            lod1_bounds_refuse(
                kTag, "LOD1 record +0 is not the chunk start after the descriptors (not ported)");
        }
        SkmModel decoded;
        try {
            decoded = read_skm_model(
                std::span<const std::uint8_t>(hog.bytes + a, static_cast<std::size_t>(end - a)),
                11);
        } catch (const std::exception& e) {
            lod1_bounds_refuse(
                kTag, std::string("LOD1 chunk not decodable as a query packet: ") + e.what());
        }
        if (decoded.chunks.size() != c)
            lod1_bounds_refuse(kTag, "LOD1 chunk count differs from the descriptors");
        // Follows the start of each chunk: with a part at 0x200 whose first chunk has 5 blocks,
        // the second chunk is listed at 0x250.
        std::uint32_t off = g;
        for (std::size_t k = 0; k < c; ++k) {
            const std::uint8_t n =
                hog_byte_checked(hog, static_cast<std::int64_t>(a) + 2 + 2 * k, kTag);
            const std::uint8_t vertices =
                hog_byte_checked(hog, static_cast<std::int64_t>(a) + 3 + 2 * k, kTag);
            chunks.push_back(Lod1Chunk{off, n, 0});
            const SkmChunk& chunk = decoded.chunks[k];
            if (chunk.program_calls.size() != 1) {
                lod1_bounds_refuse(
                    kTag,
                    "LOD1 chunk with render continuations (MSCAL after the query entry; not "
                    "ported)");
            }
            const std::uint16_t q = chunk.program;
            const bool single = chunk.influences.size() == 1;
            // A single group may use program 8, 10, 12 or 14, several groups only 12. Others throw
            // before their vertices can affect the box.
            const bool verified = single ? (q == 8 || q == 10 || q == 12 || q == 14) : q == 12;
            if (!verified) {
                lod1_bounds_refuse(kTag, std::string("LOD1 ") + (single ? "single" : "multi") +
                                             "-bone chunk MSCAL entry " + std::to_string(q) +
                                             " not interpreter-verified");
            }
            chunks.back().mscal = q;
            if (chunk.vertices.size() != vertices) {
                lod1_bounds_refuse(kTag, "chunk vertex count differs from its descriptor");
            }
            const std::vector<WxVector> points = transform_chunk_vertices(chunk, matrices);
            for (std::size_t r = 0; r < vertices; ++r) {
                for (std::size_t s = 0; s < 3; ++s) {
                    const std::size_t lo = 0x3E0 + 4 * s;
                    const std::size_t hi = 0x3F0 + 4 * s;
                    // Reads the corner back from the record and stores it again, so the box
                    // carries over from chunk to chunk and part to part. The fourth float of each
                    // corner is left alone.
                    gun_store_float(model, lo,
                                    wx_min_max(model_float(model, lo), points[r][s], false, kTag));
                    gun_store_float(model, hi,
                                    wx_min_max(model_float(model, hi), points[r][s], true, kTag));
                }
            }
            off += 16 * n;
        }
    }
    return chunks;
}

}  // namespace tovik

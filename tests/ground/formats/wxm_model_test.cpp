/*
 * Tests a WXM model parser from the outside: descriptors are turned into file bytes by write_wxm,
 * the bytes go through parse_wxm_model, and the result or the text of the thrown error is
 * compared. The layout returned beside the bytes tells where each table, tag and batch landed, so
 * the error tests can overwrite one exact word and expect one exact message. A separate plain
 * decoder rebuilds vertices, indices and bounds from the same descriptors, and random batches must
 * match it bit for bit. Further tests call the chain walker, the stream decoder and the pass
 * packet reader directly with ranges that a whole file would not easily give them.
 */
#include "binary_writer.h"
#include "wxm_model.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "error_text.h"
#include "wxm_fixture.h"

namespace tovik {
namespace {

using test::error_of;
using test::get_u32;
using test::WxmBatchDesc;
using test::WxmFile;
using test::WxmMeshDesc;
using test::WxmModelDesc;
using test::WxmStripDesc;
using test::zigzag_batch;
using Bytes = std::vector<std::uint8_t>;
using Triangles = std::vector<std::array<std::uint32_t, 3>>;

// Groups the flat index list into triples so that a mismatch prints as triangles. Testing i + 2 <
// size instead of i < size - 2 matters because the size is unsigned: an empty list would otherwise
// wrap to a huge bound.
Triangles triangles_of(const WxmModel& model) {
    Triangles out;
    for (std::size_t i = 0; i + 2 < model.indices.size(); i += 3)
        out.push_back({model.indices[i], model.indices[i + 1], model.indices[i + 2]});
    return out;
}

// Takes both halves by value and moves them in, so a caller can pass a named batch and go on using
// it.
WxmStripDesc strip_of(WxmBatchDesc half0, WxmBatchDesc half1) {
    WxmStripDesc strip;
    strip.halves = {std::move(half0), std::move(half1)};
    return strip;
}

// One single-pass mesh of two strips: the first reads its halves from two
// payloads, the second from one.
WxmModelDesc single_pass_model() {
    // The batches hold 4, 3, 3 and 3 vertices, so the model has 13 vertices and 2 + 1 + 1 + 1 = 5
    // triangles. Other tests rely on these totals and on the single texture and material, for
    // instance in the exact numbers of the count messages, so a change here reaches them too.
    WxmModelDesc desc;
    WxmMeshDesc mesh;
    WxmBatchDesc first = zigzag_batch(4);
    // One entry per attribute list describes vertex 0 only; the other three vertices get no
    // explicit normal, colour or texture coordinate.
    first.normals = {{0x80, 0xC0, 0x00}};
    first.colours = {{0x40, 0x80, 0xFF}};
    first.uvs = {{4096, 2048}};
    first.parameters = {1, 2, 3, 4, 5, 6, 7, 8};
    mesh.strips.push_back(strip_of(first, zigzag_batch(3, 1024)));
    // Only this strip gets a blend value. The second strip is left without one, which is why its
    // first tag is already a reference, while the first strip's chain opens with a render-state
    // packet.
    mesh.strips.back().rq_alpha = 0x80;
    mesh.strips.push_back(strip_of(zigzag_batch(3, 2048), zigzag_batch(3, 3072)));
    desc.meshes.push_back(mesh);
    return desc;
}

// One three-pass material on one "MSHM" mesh of one strip.
WxmModelDesc three_pass_model() {
    WxmModelDesc desc;
    desc.textures = {"base", "detail", "glow"};
    // Each pass is a texture index, a kind and a blend value. The 0 of the first pass does not
    // come back from the parser: that pass is read as having no value of its own, and the strip's
    // rq_alpha becomes the material's.
    desc.materials[0].passes = {{0, 2, 0}, {1, 5, 0x11}, {2, 7, 0x22}};
    WxmMeshDesc mesh;
    mesh.strips.push_back(strip_of(zigzag_batch(3), zigzag_batch(4, 1024)));
    mesh.strips.back().rq_alpha = 0x44;
    mesh.strips.back().second_rq_alpha = 0x99;  // met by the second walk: not kept
    desc.meshes.push_back(mesh);
    return desc;
}

// Gives the message of the parser's exception, or an empty string when the bytes parse, so a table
// of cases can use "" for success.
std::string wxm_model_test_parse_error(const Bytes& bytes) {
    return error_of([&] { parse_wxm_model(bytes); });
}

TEST(WxmModel, SinglePassModelDecodesStripsWithAlternatingWinding) {
    const WxmFile file = test::write_wxm(single_pass_model());
    const WxmModel model = parse_wxm_model(file.bytes);

    // An assertion that stops the test, because the lines below index into the vector and would
    // read past its end if it were shorter.
    ASSERT_EQ(model.vertices.size(), 13u);
    // Triangles ending at an odd vertex of their batch swap their first two corners, which keeps
    // the facing constant along the strip: vertex 2 closes {0, 1, 2} and vertex 3 closes {2, 1,
    // 3}. The count starts again in each half, so no triangle joins vertex 3 to vertex 4.
    EXPECT_EQ(triangles_of(model),
              (Triangles{{0, 1, 2}, {2, 1, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}));
    EXPECT_EQ(model.batch_count, 4u);
    ASSERT_EQ(model.meshes.size(), 1u);
    // The 15 is the index count, five triangles of three corners.
    EXPECT_EQ(model.meshes[0], (WxmMesh{0, 0, 15, 0}));
    ASSERT_EQ(model.strip_infos.size(), 4u);
    // There is one entry for each half, not for each strip: two strips give four. The last half
    // starts at vertex 10 because 4 + 3 + 3 vertices come before it.
    EXPECT_EQ(model.strip_infos[0], (WxmStripInfo{0, 4, {1, 2, 3, 4, 5, 6, 7, 8}}));
    EXPECT_EQ(model.strip_infos[3].first_vertex, 10u);

    // 32768 + u16 / 256 plus the origin; normals (b - 128) / 128; uv u16 / 4096;
    // colour b / 128.
    const WxmVertex& v = model.vertices[0];
    // Exact comparison works here because these values are binary fractions. Normal byte 0xC0 is
    // 192, and (192 - 128) / 128 = 0.5, while byte 0 gives -1; texture coordinate 2048 gives 2048
    // / 4096 = 0.5; colour byte 0xFF gives 255 / 128, so colours may exceed 1 and are not clamped.
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 1.0f);
    EXPECT_EQ(v.z, 2.0f);
    EXPECT_EQ(v.nx, 0.0f);
    EXPECT_EQ(v.ny, 0.5f);
    EXPECT_EQ(v.nz, -1.0f);
    EXPECT_EQ(v.u, 1.0f);
    EXPECT_EQ(v.v, 0.5f);
    EXPECT_EQ(v.red, 0.5f);
    EXPECT_EQ(v.green, 1.0f);
    EXPECT_EQ(v.blue, 255.0f / 128.0f);
    EXPECT_EQ(v.alpha, 1.0f);
    EXPECT_EQ(model.vertices[1].y, 2.0f);
    EXPECT_EQ(model.vertices[12].x, 13.0f);

    ASSERT_EQ(model.materials.size(), 1u);
    EXPECT_EQ(model.materials[0].rq_alpha, 0x80u);
    EXPECT_EQ(model.materials[0].model_word, 0x1234u);
    EXPECT_EQ(model.materials[0].axis, (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(model.textures, std::vector<std::string>{"rock"});
    EXPECT_EQ(model.bounds_min, (std::array<float, 3>{1, 1, 2}));
    EXPECT_EQ(model.bounds_max, (std::array<float, 3>{13, 2, 2}));
}

TEST(WxmModel, ThreePassModelReadsLaterPassBlock) {
    const WxmFile file = test::write_wxm(three_pass_model());
    const auto& strip = file.layout.strips.at(0);
    // The offset is optional and is dereferenced right below, so the test must stop here if the
    // writer made no block.
    ASSERT_TRUE(strip.later_pass_block);
    // (3 * 216 - 193) rounded down to whole quadwords; a kind-1 tag of 27 quadwords.
    EXPECT_EQ(file.layout.chain_end - *strip.later_pass_block, 448u);
    // 3 * 216 - 193 = 455, which rounds down to 28 quadwords or 448 bytes. The tag itself takes
    // one of them, leaving the 27 (0x1B) counted in its low bits.
    EXPECT_EQ(get_u32(file.bytes, *strip.later_pass_block), 0x1000001Bu);

    const WxmModel model = parse_wxm_model(file.bytes);
    EXPECT_EQ(triangles_of(model), (Triangles{{0, 1, 2}, {3, 4, 5}, {5, 4, 6}}));
    const WxmMaterial& m = model.materials.at(0);
    EXPECT_EQ(m.rq_alpha, 0x44u);
    ASSERT_EQ(m.passes.size(), 3u);
    // The first pass has no entry in the later-pass block, hence the empty optional; the two
    // values from the block belong to passes 1 and 2 in that order.
    EXPECT_EQ(m.passes[0], (WxmMaterialPass{0, 2, std::nullopt}));
    EXPECT_EQ(m.passes[1], (WxmMaterialPass{1, 5, 0x11}));
    EXPECT_EQ(m.passes[2], (WxmMaterialPass{2, 7, 0x22}));
    EXPECT_EQ(m.shader, 2u);
    EXPECT_EQ(model.textures, (std::vector<std::string>{"base", "detail", "glow"}));

    // The last argument is the material's pass count, and the result holds one value for each pass
    // after the first. With a count of 1 there is nothing to read, so even the offsets 0 and 0 are
    // accepted and the list is empty.
    EXPECT_EQ(parse_pass_packets(file.bytes, *strip.later_pass_block, file.layout.chain_end, 3),
              (std::vector<std::uint64_t>{0x11, 0x22}));
    EXPECT_TRUE(parse_pass_packets(file.bytes, 0, 0, 1).empty());
    // The chain must hold the whole block.
    EXPECT_EQ(error_of([&] {
                  // The block ends exactly at chain_end, so moving the limit back by a single byte
                  // is enough to have it refused.
                  parse_pass_packets(file.bytes, *strip.later_pass_block, file.layout.chain_end - 1,
                                     3);
              }),
              "Expected the later-pass render-state DMA packet");
}

TEST(WxmModel, LaterPassBlockErrors) {
    const WxmFile file = test::write_wxm(three_pass_model());
    const std::uint64_t block = *file.layout.strips.at(0).later_pass_block;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> mutate;
        std::string error;
    };
    // A pass takes 216 bytes of the block and its second half starts 104 bytes in, with the blend
    // value 96 bytes into each half. So block + 104 + 96 is the second half of pass 1: writing
    // 0x12 there leaves 0x11 in the first half and the two disagree.
    const std::vector<Case> cases = {
        {"first word", [&](Bytes& b) { put_u32_at(b, block, 0x1000001Cu); },
         "Expected the later-pass render-state DMA packet"},
        {"register list of pass 2, half 1",
         [&](Bytes& b) { put_u64_at(b, block + 216 + 104 + 56, 0x0F); },
         "Unsupported later-pass render-state section"},
        {"halves differ", [&](Bytes& b) { put_u64_at(b, block + 104 + 96, 0x12); },
         "Later-pass batch halves carry different RQ ALPHA"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so one mutation cannot hide or cause the error of
        // the next.
        Bytes bytes = file.bytes;
        c.mutate(bytes);
        EXPECT_EQ(wxm_model_test_parse_error(bytes), c.error) << c.name;
    }

    // Two strips of one material whose later passes disagree.
    WxmModelDesc desc = three_pass_model();
    // Appending an element of the vector to itself is allowed: the standard library must copy the
    // value correctly even when the push reallocates.
    desc.meshes[0].strips.push_back(desc.meshes[0].strips[0]);
    WxmFile two = test::write_wxm(desc);
    EXPECT_NO_THROW(parse_wxm_model(two.bytes));
    // Both halves of pass 2 are changed together, from 0x22 to 0x23. Changing one would raise the
    // error about differing halves, and the comparison between strips would not be what is tested.
    put_u64_at(two.bytes, *two.layout.strips[1].later_pass_block + 216 + 96, 0x23);
    put_u64_at(two.bytes, *two.layout.strips[1].later_pass_block + 216 + 104 + 96, 0x23);
    EXPECT_EQ(wxm_model_test_parse_error(two.bytes),
              "Material strips carry different later-pass RQ ALPHA");
}

// Decodes one batch of `n` vertices with the given markers inside a one-strip
// model and returns its triangles or the error.
struct BatchOutcome {
    // Holds the first half's triangles only, and stays empty when parsing throws.
    Triangles triangles;
    std::string error;
};

// Puts the batch under test in the first half, so its vertices are numbered from 0 and the
// expected triangles can be written without an offset. The second half is a fixed batch of three
// vertices.
BatchOutcome decode_with_markers(std::uint32_t n, std::array<std::uint32_t, 12> markers) {
    WxmModelDesc desc;
    WxmMeshDesc mesh;
    WxmBatchDesc batch = zigzag_batch(n);
    batch.markers = markers;
    mesh.strips.push_back(strip_of(batch, zigzag_batch(3, 4096)));
    desc.meshes.push_back(mesh);
    const WxmFile file = test::write_wxm(desc);
    BatchOutcome out;
    // The triangles are assigned inside the guarded call, after parsing, so a throw skips both the
    // assignment and the pop_back.
    out.error = error_of([&] {
        const WxmModel model = parse_wxm_model(file.bytes);
        out.triangles = triangles_of(model);
        // Removing the last triangle is correct because the second half is decoded last and adds
        // exactly one; for the same reason the list cannot be empty here.
        out.triangles.pop_back();  // the second half's triangle
    });
    return out;
}

TEST(WxmStrips, RestartMarkers) {
    const auto all = [](std::uint32_t m) {
        std::array<std::uint32_t, 12> a;
        a.fill(m);
        return a;
    };
    // Sets one of the twelve markers and leaves the others at 2, the value that restarts at vertex
    // 0 and so drops nothing a strip would have had.
    const auto one = [](std::uint32_t m) {
        std::array<std::uint32_t, 12> a;
        a.fill(2);
        a[5] = m;
        return a;
    };
    struct Case {
        std::uint32_t n;
        std::array<std::uint32_t, 12> markers;
        Triangles triangles;
        std::string error;
    };
    // A marker encodes its restart vertex h as 2 + 3 * h, and the triangles ending at h and h + 1
    // are left out. Marker 8 is h = 2: of six vertices, those ending at 2 and 3 go and {2, 3, 4}
    // and {4, 3, 5} stay, so the winding still follows the vertex number and does not begin anew
    // at the restart. Markers 0, 1 and 3 fit no h and are refused as invalid.
    const std::vector<Case> cases = {
        {3, all(2), {{0, 1, 2}}, ""},
        {5, all(2), {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}, ""},
        // A restart at vertex 2 skips the triangles ending at 2 and 3.
        {6, one(8), {{2, 3, 4}, {4, 3, 5}}, ""},
        // h = n - 2 is the last restart that fits; h = n - 1 does not.
        {5, one(2 + 3 * 3), {{0, 1, 2}}, ""},
        {5, one(2 + 3 * 4), {}, "Strip restart outside vertex batch"},
        {5, one(3), {}, "Invalid XYZ restart marker"},
        {5, one(0), {}, "Invalid XYZ restart marker"},
        {5, one(1), {}, "Invalid XYZ restart marker"},
    };
    for (const Case& c : cases) {
        const BatchOutcome out = decode_with_markers(c.n, c.markers);
        EXPECT_EQ(out.error, c.error) << "n " << c.n << " marker " << c.markers[5];
        // An error case carries no expected triangles, so they are compared only where parsing
        // should succeed.
        if (c.error.empty()) {
            EXPECT_EQ(out.triangles, c.triangles) << "n " << c.n;
        }
    }
}

TEST(WxmStrips, DegenerateTrianglesAreSkippedButTinyOnesKept) {
    WxmModelDesc desc;
    WxmMeshDesc mesh;
    // In model units vertices 0, 1 and 2 lie at x = 1, 2 and 3 on one line, vertex 3 is 1/256
    // above vertex 1, and vertex 4 repeats vertex 2. Only exact zero area may drop a triangle; a
    // tolerance in the test could lose the sliver {2, 1, 3}.
    WxmBatchDesc batch;
    // 0, 1, 2 collinear; 2, 1, 3 tiny but real; 2, 3, 4 with 4 on top of 2.
    batch.positions = {
        {256, 256, 256}, {512, 256, 256}, {768, 256, 256}, {512, 257, 256}, {768, 256, 256}};
    mesh.strips.push_back(strip_of(batch, zigzag_batch(3)));
    desc.meshes.push_back(mesh);
    const WxmModel model = parse_wxm_model(test::write_wxm(desc).bytes);
    // Skipped triangles do not remove their vertices: the second half still starts at vertex 5.
    EXPECT_EQ(triangles_of(model), (Triangles{{2, 1, 3}, {5, 6, 7}}));
}

// The decoder's results built the plain way, one vertex and one triangle at a
// time: every attribute by its formula, the area test in double on the
// triangle's own corners, the bounds over the corners in triangle order.
struct ReferenceDecoding {
    // Bounds stay at plus and minus infinity when no triangle survives, so they mean something
    // only if indices is not empty.
    std::vector<WxmVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::array<float, 3> bounds_min{}, bounds_max{};
};

ReferenceDecoding reference_decoding(const WxmModelDesc& desc) {
    ReferenceDecoding out;
    // Builds the float by putting the 16-bit value into the low mantissa bits. 0x47000000 is
    // 32768, where one step of the last bit is 1/256, so 256 reads as 32769; 0x45000000 is 2048
    // with steps of 1/4096, so 4096 reads as 2049. The low 16 bits of both constants are zero, so
    // the OR cannot disturb the exponent.
    const auto bits = [](std::uint32_t high, std::uint16_t low) {
        return std::bit_cast<float>(high | low);
    };
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Starting from infinities lets the first corner replace both ends without a special case.
    out.bounds_min = {inf, inf, inf};
    out.bounds_max = {-inf, -inf, -inf};
    for (const WxmMeshDesc& mesh : desc.meshes) {
        for (const WxmStripDesc& strip : mesh.strips) {
            for (const WxmBatchDesc& batch : strip.halves) {
                const auto first = std::uint32_t(out.vertices.size());
                const auto n = std::uint32_t(batch.positions.size());
                for (std::uint32_t i = 0; i < n; ++i) {
                    const auto normal = i < batch.normals.size()
                                            ? batch.normals[i]
                                            : std::array<std::uint8_t, 3>{0x80, 0x80, 0x80};
                    const auto colour = i < batch.colours.size()
                                            ? batch.colours[i]
                                            : std::array<std::uint8_t, 3>{0x80, 0x80, 0x80};
                    const auto uv =
                        i < batch.uvs.size() ? batch.uvs[i] : std::array<std::uint16_t, 2>{};
                    WxmVertex v;
                    // One float addition, rounded once. The test compares bits, so doing this sum
                    // in double or in another order could differ from the decoder for origins that
                    // do not add exactly.
                    v.x = bits(0x47000000u, batch.positions[i][0]) + desc.origin[0];
                    v.y = bits(0x47000000u, batch.positions[i][1]) + desc.origin[1];
                    v.z = bits(0x47000000u, batch.positions[i][2]) + desc.origin[2];
                    v.nx = (float(normal[0]) - 128.0f) / 128.0f;
                    v.ny = (float(normal[1]) - 128.0f) / 128.0f;
                    v.nz = (float(normal[2]) - 128.0f) / 128.0f;
                    v.u = bits(0x45000000u, uv[0]) - 2048.0f;
                    v.v = bits(0x45000000u, uv[1]) - 2048.0f;
                    v.red = float(colour[0]) / 128.0f;
                    v.green = float(colour[1]) / 128.0f;
                    v.blue = float(colour[2]) / 128.0f;
                    v.alpha = 1.0f;
                    out.vertices.push_back(v);
                }
                // Vertices 0 and 1 never close a triangle. For each marker the closing vertices h
                // and h + 1 join the set, so marker 8 adds 2 and 3. The division relies on markers
                // of the form 2 + 3 * h: a value below 2 would wrap around, as the type is
                // unsigned.
                std::set<std::uint32_t> skipped{0, 1};
                for (const std::uint32_t marker : batch.markers) {
                    skipped.insert((marker - 2) / 3);
                    skipped.insert((marker - 2) / 3 + 1);
                }
                for (std::uint32_t j = 2; j < n; ++j) {
                    if (skipped.count(j)) continue;
                    // For even j the corners are j - 2, j - 1, j and for odd j they are j - 1, j -
                    // 2, j, so j = 3 gives {2, 1, 3}. Adding first turns batch positions into
                    // model-wide indices.
                    const std::uint32_t a = first + (j % 2 == 0 ? j - 2 : j - 1);
                    const std::uint32_t b = first + (j % 2 == 0 ? j - 1 : j - 2);
                    const std::uint32_t c = first + j;
                    const WxmVertex &p = out.vertices[a], &q = out.vertices[b],
                                    &r = out.vertices[c];
                    // The edges are taken from the decoded floats, after the origin was added,
                    // because rounding there can flatten a triangle that had area in the file. The
                    // products are formed in double, since float has too few bits to tell two
                    // nearly equal large products apart.
                    const double ux = double(q.x) - double(p.x), uy = double(q.y) - double(p.y),
                                 uz = double(q.z) - double(p.z);
                    const double wx = double(r.x) - double(p.x), wy = double(r.y) - double(p.y),
                                 wz = double(r.z) - double(p.z);
                    if (uy * wz - uz * wy == 0 && uz * wx - ux * wz == 0 && ux * wy - uy * wx == 0)
                        continue;
                    // Corners feed the bounds only here, after the area test, so a vertex that no
                    // kept triangle uses does not widen them.
                    for (const std::uint32_t corner : {a, b, c}) {
                        out.indices.push_back(corner);
                        const WxmVertex& v = out.vertices[corner];
                        const std::array<float, 3> xyz{v.x, v.y, v.z};
                        for (int axis = 0; axis < 3; ++axis) {
                            out.bounds_min[axis] = std::min(out.bounds_min[axis], xyz[axis]);
                            out.bounds_max[axis] = std::max(out.bounds_max[axis], xyz[axis]);
                        }
                    }
                }
            }
        }
    }
    return out;
}

// Comparing raw words tells -0 from +0 and lets equal NaN patterns match, neither of which float
// equality does. The cast compiles only while WxmVertex is exactly 60 bytes, so a new field in it
// forces a change here.
std::array<std::uint32_t, 15> bits_of(const WxmVertex& v) {
    return std::bit_cast<std::array<std::uint32_t, 15>>(v);
}

std::array<std::uint32_t, 3> bits_of(const std::array<float, 3>& v) {
    return std::bit_cast<std::array<std::uint32_t, 3>>(v);
}

// A batch of `n` random vertices. Small coordinate ranges make flat and
// repeated corners common, so the area test drops triangles. Corners that
// cycle through (0, 0), (F(k+1), F(k)) and either (F(k+2), F(k+1)) or twice
// the second (Fibonacci numbers, in two random axes) make triangles whose
// cross product is 1 or 0 beside products near 2^30: only a wide product tells
// them apart. Restarts are spread at random.
WxmBatchDesc random_batch(std::mt19937& rng, std::uint32_t n) {
    // Draws from 0 up to bound - 1. The bound must be at least 1, because 0 would wrap to the full
    // 32-bit range.
    const auto below = [&](std::uint32_t bound) {
        return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(rng);
    };
    // Attribute values, the ends and the middle of their ranges half the time.
    const auto byte = [&] {
        constexpr std::array<std::uint8_t, 7> edges{0, 1, 127, 128, 129, 254, 255};
        return below(2) ? edges[below(7)] : std::uint8_t(below(256));
    };
    const auto word = [&] {
        constexpr std::array<std::uint16_t, 6> edges{0, 1, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF};
        return below(2) ? edges[below(6)] : std::uint16_t(below(65536));
    };
    // 0 selects the Fibonacci pattern; any other value is the number of grid positions along x and
    // y. With 3 the step is 65536 / 3 = 21845 and the coordinates are 0, 21845 and 43690; with
    // 65536 the step is 1 and any 16-bit value can occur.
    const std::uint32_t spread = std::array<std::uint32_t, 5>{0, 2, 3, 257, 65536}[below(5)];
    // For k = 0 the cross product is 17711 * 17711 - 10946 * 28657 = 313679521 - 313679522 = -1, a
    // real triangle whose two products differ only in the last digit.
    constexpr std::array<std::uint32_t, 4> fibonacci{10946, 17711, 28657, 46368};
    const std::uint32_t k = below(2);
    // Adding 1 or 2 modulo 3 makes v always differ from u, so the pattern spans two separate axes.
    const std::uint32_t u = below(3), v = (u + 1 + below(2)) % 3;
    // The limit keeps sums inside 16 bits: the largest is 7999 + 2 * 28657 = 65313, so the casts
    // below lose nothing.
    const std::uint32_t base = below(8000);
    WxmBatchDesc batch;
    for (std::uint32_t i = 0; i < n; ++i) {
        // About one vertex in eight repeats the one before it, which gives triangles with two
        // equal corners. The test for i > 0 comes first because there is no last position to copy
        // at the start, and it also avoids a draw there.
        if (i > 0 && below(8) == 0) {
            batch.positions.push_back(batch.positions.back());
        } else if (spread == 0) {
            std::array<std::uint32_t, 3> p{base, base, base};
            if (i % 3 == 1) {
                p[u] += fibonacci[k + 1];
                p[v] += fibonacci[k];
            } else if (i % 3 == 2) {
                // The flat choice puts the third corner at twice the second, on the same line from
                // the base, so the cross product is exactly 0; otherwise it is 1 or -1. Both kinds
                // must occur, or a decoder that keeps or drops all of them would pass.
                const bool flat = below(2) == 0;
                p[u] += flat ? 2 * fibonacci[k + 1] : fibonacci[k + 2];
                p[v] += flat ? 2 * fibonacci[k] : fibonacci[k + 1];
            }
            batch.positions.push_back(
                {std::uint16_t(p[0]), std::uint16_t(p[1]), std::uint16_t(p[2])});
        } else {
            batch.positions.push_back({std::uint16_t(below(spread) * (65536 / spread)),
                                       std::uint16_t(below(spread) * (65536 / spread)),
                                       std::uint16_t(below(2) ? below(65536) : 0x8000)});
        }
        // Elements of a braced list are evaluated from left to right, so the random sequence does
        // not depend on the compiler's choice of argument order.
        batch.normals.push_back({byte(), byte(), byte()});
        batch.colours.push_back({byte(), byte(), byte()});
        batch.uvs.push_back({word(), word()});
    }
    // A third of the markers get a restart vertex from 0 to n - 2, the last one the decoder
    // accepts, so a random batch does not fail for its markers. It needs n to be at least 2.
    for (std::uint32_t& marker : batch.markers) marker = below(3) == 0 ? 2 + 3 * below(n - 1) : 2;
    return batch;
}

TEST(WxmStrips, RandomBatchesMatchReferenceDecoding) {
    // Origins that keep the decoded positions exact, round them, cancel them to
    // near zero, or swallow them whole (every triangle flat).
    const std::vector<std::array<float, 3>> origins = {
        {-32768.0f, -32768.0f, -32768.0f},      {0.0f, 0.0f, 0.0f},
        {-49152.0f, -32768.00390625f, 1.0e-3f}, {1.0e6f, -7.25e5f, 3.5f},
        {-1.0e9f, 123456.789f, -65535.0f},      {3.0e38f, -3.0e38f, 1.0e30f},
    };
    // The fixed seed makes a failing round repeatable. The standard does not fix how
    // uniform_int_distribution uses the engine, so another library may draw other batches; the
    // test still holds, as its expectation is computed from the same descriptors.
    std::mt19937 rng(20261217);
    // The origin repeats every six rounds, so each of the six gets 20 rounds, with one to three
    // strips.
    for (std::size_t round = 0; round < 120; ++round) {
        const std::array<float, 3> origin = origins[round % origins.size()];
        WxmModelDesc desc;
        desc.origin = origin;
        WxmMeshDesc mesh;
        const std::uint32_t strips = 1 + round % 3;
        for (std::uint32_t s = 0; s < strips; ++s) {
            WxmStripDesc strip;
            for (WxmBatchDesc& half : strip.halves) {
                // Half of the batches are short, where restarts and the first triangles dominate,
                // and half cover the whole accepted range. 3 and 253 are its ends: counts of 2 and
                // 254 are refused by the parser.
                const std::uint32_t n =
                    std::uniform_int_distribution<std::uint32_t>(0, 1)(rng)
                        ? std::uniform_int_distribution<std::uint32_t>(3, 8)(rng)
                        : std::uniform_int_distribution<std::uint32_t>(3, 253)(rng);
                half = random_batch(rng, n);
            }
            mesh.strips.push_back(std::move(strip));
        }
        desc.meshes.push_back(std::move(mesh));

        const ReferenceDecoding expected = reference_decoding(desc);
        const Bytes bytes = test::write_wxm(desc).bytes;
        SCOPED_TRACE("round " + std::to_string(round));
        // Restarts, flat corners or a large origin can remove every triangle. The parser refuses
        // such a mesh, so this outcome is checked as an error and the round ends without comparing
        // the infinite bounds.
        if (expected.indices.empty()) {
            EXPECT_EQ(wxm_model_test_parse_error(bytes),
                      "Vertex total differs from header or mesh has no triangles");
            continue;
        }
        const WxmModel model = parse_wxm_model(bytes);
        ASSERT_EQ(model.vertices.size(), expected.vertices.size());
        // Stops at the first vertex that differs, which keeps a systematic error from printing
        // hundreds of failures.
        for (std::size_t i = 0; i < expected.vertices.size(); ++i)
            ASSERT_EQ(bits_of(model.vertices[i]), bits_of(expected.vertices[i])) << "vertex " << i;
        EXPECT_EQ(model.indices, expected.indices);
        EXPECT_EQ(bits_of(model.bounds_min), bits_of(expected.bounds_min));
        EXPECT_EQ(bits_of(model.bounds_max), bits_of(expected.bounds_max));
        EXPECT_EQ(model.meshes.at(0).index_count, expected.indices.size());
    }
}

TEST(WxmModel, DeclaredBoundsAllowOneHundredTwentyEighth) {
    // The two accepted and refused distances stand on either side of 1/128: a vertex may lie 1/256
    // outside the declared box but not 1/64.
    for (const auto& [outside, error] : std::vector<std::pair<float, std::string>>{
             {0.0f, ""}, {1.0f / 256, ""}, {1.0f / 64, "Decoded mesh exceeds declared bounds"}}) {
        for (int axis = 0; axis < 3; ++axis) {
            WxmModelDesc desc = single_pass_model();
            std::array<float, 3> hi{13, 2, 2}, lo{1, 1, 2};
            // Shrinks one side of the true box of the model, (1, 1, 2) to (13, 2, 2), so the
            // decoded vertices stick out by that amount on a single axis.
            hi[axis] -= outside;
            desc.declared_max = hi;
            desc.declared_min = lo;
            EXPECT_EQ(wxm_model_test_parse_error(test::write_wxm(desc).bytes), error)
                << "max axis " << axis;
            // Restores the maximum first, so that only the minimum is too tight in the second
            // check.
            desc.declared_max = std::array<float, 3>{13, 2, 2};
            lo[axis] += outside;
            desc.declared_min = lo;
            EXPECT_EQ(wxm_model_test_parse_error(test::write_wxm(desc).bytes), error)
                << "min axis " << axis;
        }
    }
}

TEST(WxmModel, HeaderAndTableErrors) {
    const WxmFile base = test::write_wxm(single_pass_model());
    const auto& L = base.layout;
    const std::uint64_t mat = L.material_table;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> mutate;
        std::string error;
    };
    // The expected messages show what each word means: 8, 16, 20 and 24 hold the vertex, mesh,
    // texture and material counts, 80 the material table, 92 the start of the chain, and the
    // texture names begin at 112. In a material record 56 starts the texture indices and 88 is the
    // pass count. Some cases also pin the order of the checks.
    const std::vector<Case> cases = {
        {"111 bytes", [](Bytes& b) { b.resize(111); }, "Binary field outside input"},
        {"magic", [](Bytes& b) { b[3] = 'T'; }, "Invalid model chunk marker at 0"},
        {"relocated before counts",
         [](Bytes& b) {
             // Both a relocated file and a texture count of 0 are errors; expecting the first
             // message fixes that relocation is tested before the counts.
             put_u32_at(b, 100, 1);
             put_u32_at(b, 20, 0);
         },
         "Relocated WXMS models are unsupported"},
        {"vertices without meshes",
         [](Bytes& b) {
             put_u32_at(b, 8, 5);
             put_u32_at(b, 16, 0);
         },
         "WXMS count exceeds supported limits (vertices 5, meshes 0, textures 1, materials 1)"},
        {"too many vertices", [](Bytes& b) { put_u32_at(b, 8, 1000001); },
         "WXMS count exceeds supported limits (vertices 1000001, meshes 1, textures 1, "
         "materials 1)"},
        {"no texture", [](Bytes& b) { put_u32_at(b, 20, 0); },
         "WXMS count exceeds supported limits (vertices 13, meshes 1, textures 0, materials 1)"},
        {"too many materials", [](Bytes& b) { put_u32_at(b, 24, 4097); },
         "WXMS count exceeds supported limits (vertices 13, meshes 1, textures 1, materials "
         "4097)"},
        {"material table past the end", [](Bytes& b) { put_u32_at(b, 80, std::uint32_t(b.size())); },
         "Binary field outside input"},
        {"chain end tag", [&](Bytes& b) { put_u32_at(b, L.chain_end, 0x70000001u); },
         "Unsupported WXMS DMA boundary"},
        {"chain reversed", [&](Bytes& b) { put_u32_at(b, 92, std::uint32_t(L.chain_end + 16)); },
         "Unsupported WXMS DMA boundary"},
        {"chain empty for a model with meshes",
         [&](Bytes& b) { put_u32_at(b, 92, std::uint32_t(L.chain_end)); },
         "Unsupported WXMS DMA boundary"},
        {"nonfinite origin", [](Bytes& b) { put_u32_at(b, 36, 0x7F800000u); },
         "Nonfinite model value"},
        {"nan bound", [](Bytes& b) { put_u32_at(b, 72, 0x7FC00000u); }, "Nonfinite model value"},
        {"colon in name", [](Bytes& b) { b[113] = ':'; }, "Invalid model texture basename"},
        {"slash in name", [](Bytes& b) { b[113] = '/'; }, "Invalid model texture basename"},
        {"control byte in name", [](Bytes& b) { b[113] = 0x1F; }, "Invalid model texture basename"},
        {"empty name", [](Bytes& b) { b[112] = 0; }, "Unterminated model texture name"},
        {"name runs into the materials", [&](Bytes& b) { put_u32_at(b, 80, 114); },
         "Unterminated model texture name"},
        {"material marker", [&](Bytes& b) { b[mat] = 'X'; },
         "Invalid model chunk marker at " + std::to_string(mat)},
        {"flags 0x01", [&](Bytes& b) { put_u32_at(b, mat + 4, 0x01); },
         "Unsupported material flags, shader, pass count or texture index"},
        {"flags 0x08", [&](Bytes& b) { put_u32_at(b, mat + 4, 0x08); },
         "Unsupported material flags, shader, pass count or texture index"},
        {"shader 3", [&](Bytes& b) { put_u32_at(b, mat + 72, 3); },
         "Unsupported material flags, shader, pass count or texture index"},
        {"no pass", [&](Bytes& b) { put_u32_at(b, mat + 88, 0); },
         "Unsupported material flags, shader, pass count or texture index"},
        {"five passes", [&](Bytes& b) { put_u32_at(b, mat + 88, 5); },
         "Unsupported material flags, shader, pass count or texture index"},
        {"texture 1 of 1", [&](Bytes& b) { put_u32_at(b, mat + 56, 1); },
         "Unsupported material flags, shader, pass count or texture index"},
        {"pass 1 texture",
         [&](Bytes& b) {
             // The pass count must go to 2 as well, because the fields of a pass are checked only
             // while it is active. The material is read before the mesh, so this error comes ahead
             // of the mesh tag that no longer fits two passes.
             put_u32_at(b, mat + 88, 2);
             put_u32_at(b, mat + 60, 1);
         },
         "Invalid active material pass"},
        {"pass 1 kind 30",
         [&](Bytes& b) {
             put_u32_at(b, mat + 88, 2);
             put_u32_at(b, mat + 76, 30);
         },
         "Invalid active material pass"},
        {"multi-pass material under MSHS", [&](Bytes& b) { put_u32_at(b, mat + 88, 2); },
         "Mesh tag does not match material pass count"},
        {"MSHM for one pass", [&](Bytes& b) { b[L.mesh_table + 3] = 'M'; },
         "Mesh tag does not match material pass count"},
        {"mesh marker", [&](Bytes& b) { b[L.mesh_table] = 'X'; }, "Invalid mesh chunk marker"},
        {"no strips", [&](Bytes& b) { put_u32_at(b, L.mesh_table + 4, 0); },
         "Invalid strip/material count"},
        {"material index", [&](Bytes& b) { put_u32_at(b, L.mesh_table + 12, 1); },
         "Invalid strip/material count"},
        {"strip table past the end",
         [&](Bytes& b) { put_u32_at(b, L.mesh_table + 8, std::uint32_t(b.size() - 32)); },
         "Binary field outside input"},
        {"strip marker", [&](Bytes& b) { b[L.strips[1].record] = 'X'; },
         "Invalid model chunk marker at " + std::to_string(L.strips[1].record)},
        {"vertex total above decoded", [&](Bytes& b) { put_u32_at(b, 8, 14); },
         "Vertex total differs from header or mesh has no triangles"},
        {"vertex total below decoded", [&](Bytes& b) { put_u32_at(b, 8, 12); },
         "Unsupported WXM vertex batch count"},
    };
    // Proves that the unchanged file parses, so each error below comes from its mutation alone.
    ASSERT_EQ(wxm_model_test_parse_error(base.bytes), "");
    // The last two cases fail at different points. A declared total of 14 is noticed after
    // decoding, when only 13 vertices exist; with 12 the final batch is refused before it is
    // decoded, since 10 + 3 would exceed the total.
    for (const Case& c : cases) {
        Bytes bytes = base.bytes;
        c.mutate(bytes);
        EXPECT_EQ(wxm_model_test_parse_error(bytes), c.error) << c.name;
    }

    // Flags 0x36 are all allowed and kept with the animation parameters.
    Bytes bytes = base.bytes;
    // 0x36 combines the bits 0x02, 0x04, 0x10 and 0x20; the cases above show that 0x01 and 0x08
    // are refused.
    put_u32_at(bytes, mat + 4, 0x36);
    // The animation parameters come back as raw words: this one is the bit pattern of 1.0f and is
    // expected unconverted.
    put_u32_at(bytes, mat + 8, 0x3F800000u);
    put_u32_at(bytes, mat + 12, 7);
    const WxmModel model = parse_wxm_model(bytes);
    EXPECT_EQ(model.materials[0].flags, 0x36u);
    EXPECT_EQ(model.materials[0].animation, (std::array<std::uint32_t, 2>{0x3F800000u, 7}));
}

TEST(WxmModel, EmptyModel) {
    WxmModelDesc desc;
    desc.min_w = 0.25f;
    desc.max_w = 4.0f;
    WxmFile file = test::write_wxm(desc);
    // Equal start and end are accepted only because there are no meshes; the same empty chain in a
    // model with meshes is an error.
    ASSERT_EQ(file.layout.chain_start, file.layout.chain_end);
    const WxmModel model = parse_wxm_model(file.bytes);
    EXPECT_TRUE(model.vertices.empty());
    EXPECT_TRUE(model.indices.empty());
    EXPECT_TRUE(model.meshes.empty());
    EXPECT_EQ(model.materials.size(), 1u);
    // With no corner to measure, the bounds are zeros and not infinities.
    EXPECT_EQ(model.bounds_min, (std::array<float, 3>{}));
    EXPECT_EQ(model.declared_min_w, 0.25f);
    EXPECT_EQ(model.declared_max_w, 4.0f);
}

TEST(WxmModel, ChainAndStreamErrors) {
    const WxmFile base = test::write_wxm(single_pass_model());
    const auto& L = base.layout;
    // The two strips are used for different checks: the chain of s0 begins with the render-state
    // packet, and that of s1 begins directly with a reference tag.
    const auto& s0 = L.strips[0];
    const auto& s1 = L.strips[1];
    const auto& b0 = L.batches[0];
    const auto& b2 = L.batches[2];  // strip 1, half 0: shares its payload with half 1
    // The message carries the offset of the refused command, so these cases also prove that the
    // decoder stopped at the changed word and not at a later one.
    const auto at = [](std::uint64_t offset) {
        return "Unsupported KTI command at byte " + std::to_string(offset);
    };
    struct Case {
        const char* name;
        std::function<void(Bytes&)> mutate;
        std::string error;
    };
    // In a strip record the word at 4 is the first tag, 8 the vertex count of the first half, 12
    // its colour pointer and 16 its call pointer. The data offsets of a batch run in the order
    // positions, normals, colours, texture coordinates, and the words just before each are its
    // setup: the unpack command 4 bytes back, a row word 12 back and the mask 28 back.
    const std::vector<Case> cases = {
        {"tag before the chain", [&](Bytes& b) { put_u32_at(b, s0.record + 4, 16); },
         "DMA reference outside model command chain"},
        {"tag at the chain end",
         [&](Bytes& b) { put_u32_at(b, s0.record + 4, std::uint32_t(L.chain_end)); },
         "DMA reference outside model command chain"},
        {"render-state tag word", [&](Bytes& b) { put_u32_at(b, s0.first_tag, 0x10000007u); },
         "Unsupported model render-state DMA packet"},
        {"render-state KTI word", [&](Bytes& b) { put_u32_at(b, s0.first_tag + 12, 0x6C068001u); },
         "Unsupported model render-state DMA packet"},
        {"render-state alpha register", [&](Bytes& b) { put_u64_at(b, s0.first_tag + 104, 0x43); },
         "Unsupported model render-state DMA packet"},
        {"not a reference", [&](Bytes& b) { put_u32_at(b, s1.first_tag, 0x20000002u); },
         "Expected model DMA REF"},
        {"reference with high bits", [&](Bytes& b) { put_u32_at(b, s1.first_tag, 0x30010002u); },
         "Expected model DMA REF"},
        {"quadword count 0", [&](Bytes& b) { put_u32_at(b, s1.first_tag, 0x30000000u); },
         "DMA payload overlaps model metadata"},
        {"payload inside the chain",
         [&](Bytes& b) { put_u32_at(b, s1.first_tag + 4, std::uint32_t(L.chain_end + 8)); },
         "DMA payload overlaps model metadata"},
        {"payload past the end", [&](Bytes& b) { put_u32_at(b, s1.first_tag, 0x3000FFFFu); },
         "Binary field outside input"},
        {"unpack word", [&](Bytes& b) { put_u32_at(b, b0.stream, 0x6C068007u); }, at(b0.stream)},
        {"PTI tag", [&](Bytes& b) { put_u64_at(b, b0.header + 80, 5 | 0x302E400000008000ull); },
         "Unsupported PTI primitive/register layout"},
        {"register list", [&](Bytes& b) { put_u64_at(b, b0.header + 88, 0x0000000700000413ull); },
         "Unsupported PTI primitive/register layout"},
        {"row word of the normals", [&](Bytes& b) { put_u32_at(b, b0.data[1] - 12, 0x47000000u); },
         at(b0.data[1] - 12)},
        {"mask word of the colours", [&](Bytes& b) { put_u32_at(b, b0.data[2] - 28, 0x40404041u); },
         at(b0.data[2] - 28)},
        {"unpack of the texture coordinates",
         [&](Bytes& b) { put_u32_at(b, b0.data[3] - 4, get_u32(b, b0.data[3] - 4) + 1); },
         at(b0.data[3] - 4)},
        {"colour pointer",
         [&](Bytes& b) { put_u32_at(b, s0.record + 12, std::uint32_t(b0.colour + 4)); },
         "KTI color pointer differs from strip metadata"},
        {"call pointer", [&](Bytes& b) { put_u32_at(b, s0.record + 16, std::uint32_t(b0.end + 4)); },
         "KTI call pointer differs from strip metadata"},
        {"closing word", [&](Bytes& b) { put_u32_at(b, b0.end - 4, 0x05000001u); }, at(b0.end - 4)},
        {"MSCL", [&](Bytes& b) { b[b0.end + 3] = 'X'; }, at(b0.end)},
        {"vertex count 2", [&](Bytes& b) { put_u32_at(b, s0.record + 8, 2); },
         "Unsupported WXM vertex batch count"},
        {"vertex count 254", [&](Bytes& b) { put_u32_at(b, s0.record + 8, 254); },
         "Unsupported WXM vertex batch count"},
        {"non-zero byte after MSCL", [&](Bytes& b) { b[b0.end + 4] = 1; },
         "Unexpected data after KTI batch"},
        {"non-zero last byte of a shared payload", [&](Bytes& b) { b[s1.payload_ends[0] - 1] = 1; },
         "Unexpected data after KTI batch"},
        {"first half of a shared payload ends at its call pointer",
         [&](Bytes& b) { put_u32_at(b, s1.record + 16, std::uint32_t(b2.end - 4)); },
         "KTI call pointer differs from strip metadata"},
        {"payload cut before MSCL",
         [&](Bytes& b) {
             // Rewrites the quadword count so that the payload stops no later than b0.end, where
             // the MSCL command stands. The batch data is still there, but the closing command can
             // no longer be read.
             put_u32_at(b, s0.reference_tags[0],
                     0x30000000u | std::uint32_t((b0.end - s0.payload_starts[0]) / 16));
         },
         "Truncated KTI data"},
    };
    for (const Case& c : cases) {
        Bytes bytes = base.bytes;
        c.mutate(bytes);
        EXPECT_EQ(wxm_model_test_parse_error(bytes), c.error) << c.name;
    }
}

TEST(WxmModel, StripsOfOneMaterialMustAgreeOnBlendValue) {
    // A strip without a value also agrees with the others, as the unchanged model shows; only two
    // values that differ are an error.
    for (const auto& [second, error] : std::vector<std::pair<std::uint64_t, std::string>>{
             {0x80, ""}, {0x81, "Material strips carry different RQ ALPHA render states"}}) {
        WxmModelDesc desc = single_pass_model();
        desc.meshes[0].strips[1].rq_alpha = second;
        EXPECT_EQ(wxm_model_test_parse_error(test::write_wxm(desc).bytes), error);
    }
}

TEST(WxmStrips, DirectCalls) {
    const WxmFile file = test::write_wxm(single_pass_model());
    const auto& L = file.layout;
    const ByteSpan bytes(file.bytes);

    const DmaPayload first =
        walk_model_dma_chain(bytes, L.strips[0].first_tag, L.chain_start, L.chain_end);
    // The third field is the offset just after the 16-byte reference tag, where the walk for the
    // next half can go on.
    EXPECT_EQ(first, (DmaPayload{L.strips[0].payload_starts[0], L.strips[0].payload_ends[0],
                                 L.strips[0].reference_tags[0] + 16, 0x80}));
    const DmaPayload plain =
        walk_model_dma_chain(bytes, L.strips[1].first_tag, L.chain_start, L.chain_end);
    EXPECT_FALSE(plain.rq_alpha);
    // The packet needs 128 bytes of chain.
    EXPECT_EQ(error_of([&] {
                  // One byte less than the packet's 128 is enough for a refusal, although the file
                  // itself goes on.
                  walk_model_dma_chain(bytes, L.strips[0].first_tag, L.chain_start,
                                       L.strips[0].first_tag + 127);
              }),
              "Unsupported model render-state DMA packet");

    const auto& batch = L.batches[0];
    WxmModel model;
    std::vector<WxmColourStrip> strips;
    // The calls share one model and one strip list, so their order matters: the refused calls come
    // first and the one success then fills the model. The total is the limit on the model's
    // vertices.
    const auto decode = [&](std::uint64_t start, std::uint64_t end, std::uint32_t total) {
        return decode_kti_stream(model, bytes, start, end, 4, batch.colour, batch.end,
                                 {-32768.0f, -32768.0f, -32768.0f}, total, strips);
    };
    EXPECT_EQ(error_of([&] { decode(first.start + 16, first.start, 100); }), "Invalid KTI range");
    EXPECT_EQ(error_of([&] { decode(first.start, file.bytes.size() + 16, 100); }),
              "Binary field outside input");
    EXPECT_EQ(error_of([&] { decode(first.start, first.start + 64, 100); }), "Truncated KTI data");
    // The batch has 4 vertices and the total allows 3, so it is refused by its count.
    EXPECT_EQ(error_of([&] { decode(first.start, first.end, 3); }),
              "Unsupported WXM vertex batch count");
    // The result is the offset after the 4-byte MSCL command, the point from which a second half
    // in the same payload is read.
    EXPECT_EQ(decode(first.start, first.end, 4), batch.end + 4);
    // Exactly 4 vertices and one batch also show that the refused calls before left nothing behind
    // in the model.
    EXPECT_EQ(model.vertices.size(), 4u);
    EXPECT_EQ(model.batch_count, 1u);
    EXPECT_EQ(strips, (std::vector<WxmColourStrip>{{batch.colour, 4, 0}}));
    // The model is full now.
    EXPECT_EQ(error_of([&] { decode(first.start, first.end, 4); }),
              "Unsupported WXM vertex batch count");

    // A cursor whose payload runs past the file reads nothing outside it.
    KtiCursor cursor{bytes, file.bytes.size() - 2, file.bytes.size() + 8};
    // The word fits the cursor's own range but only 2 bytes of it lie in the file, so the check
    // against the file must catch it.
    EXPECT_EQ(error_of([&] { expect_kti_word(cursor, 0); }), "Binary field outside input");
    // Here the file has the bytes but the payload has only 3 left, which is reported as an
    // unsupported command and not as a read outside the file.
    KtiCursor short_cursor{bytes, 8, 11};
    EXPECT_EQ(error_of([&] { expect_kti_word(short_cursor, 0); }),
              "Unsupported KTI command at byte 8");
    // The range holds the command words of the positions and ends where their data begins, so the
    // commands match and the failure comes only when the data is needed.
    KtiCursor good{bytes, batch.data[0] - 36, batch.data[0]};
    EXPECT_EQ(error_of([&] {
                  expect_kti_unpack(good, 4, 0, 1, 0x40404040u,
                                    {0x47000000u, 0x47000000u, 0x47000000u, 0x3F800000u}, 0x79, 24);
              }),
              "Truncated KTI data");
}

// Every byte of a small model, zeroed or inverted, either still parses or gives
// one of the reader's sentences; under AddressSanitizer nothing reads outside.
TEST(WxmModel, OneByteMutantsFailCleanly) {
    WxmModelDesc desc = three_pass_model();
    // Adds a patch to the model, so that its bytes are among those changed below.
    desc.patches.push_back({7, {{0, 1, std::nullopt, {0x010101}}}});
    const Bytes base = test::write_wxm(desc).bytes;
    std::set<std::string> messages;
    for (std::size_t i = 0; i < base.size(); ++i) {
        // Where the byte is already 0 the first value leaves the file as it was, and the inverted
        // one makes the real change. The cast is needed because ~ works on int.
        for (const std::uint8_t value : {std::uint8_t(0), std::uint8_t(~base[i])}) {
            Bytes bytes = base;
            bytes[i] = value;
            std::string error;
            try {
                // Only std::runtime_error is caught. An exception of another kind, such as
                // std::bad_alloc from a huge count or std::out_of_range, escapes and fails the
                // test.
                parse_wxm_model(bytes);
            } catch (const std::runtime_error& e) {
                error = e.what();
            }
            if (!error.empty()) {
                EXPECT_EQ(error.find('\n'), std::string::npos);
                // Cuts off the offset so that one complaint raised at many places counts once; a
                // message without " at byte " is kept whole, since find then returns npos.
                messages.insert(error.substr(0, error.find(" at byte ")));
            }
        }
    }
    // Requires a variety of errors, so the test fails if one early check turned away nearly all
    // the mutants and the deeper readers were hardly reached.
    EXPECT_GT(messages.size(), 15u);
}

}  // namespace
}  // namespace tovik

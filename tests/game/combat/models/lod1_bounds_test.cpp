/*
 * Checks the box that compute_lod1_bounds puts around a gun's LOD1 meshes, and the arithmetic
 * beneath it. gun() prepares a record with bones and an empty box, add_part() appends a mesh to
 * the HOG and fills the matching descriptor, and the result is read back from 0x3E0 and 0x3F0.
 * Generated cases are compared exactly when the build has them; the others are worked by hand.
 * Much of the rest pins down refusals, where input outside the supported behaviour must end in an
 * error naming the routine. The last tests call transform_chunk_vertices and the wx functions
 * directly.
 */
#include "lod1_bounds.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <limits>

#include "error_text.h"
#include "lod1_cases.h"
#include "skm_fixture.h"

namespace lod1_bounds_test {

using tovik::GunModel;
using tovik::test::error_of;

constexpr float kInf = std::numeric_limits<float>::infinity();

// Gives exact bit patterns, needed for the denormals in WxRules.
float from_bits(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// A model ready for the box: fresh, bones at their offsets, the box empty.
GunModel gun(const std::array<std::array<float, 3>, 12>& offsets,
             const std::array<std::int32_t, 12>& parents, std::uint8_t parts) {
    GunModel model;
    tovik::init_gun_model(model, "GUN", 0, 0, 0, 0, 0, std::nullopt);
    // A bone takes 32 bytes from 0x150: three offset floats, then its parent index at +12. The
    // rest of the block keeps what init_gun_model stored.
    for (std::size_t i = 0; i < 12; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            tovik::gun_store_float(model, 0x150 + 32 * i + 4 * j, offsets[i][j]);
        }
        tovik::gun_store_u32(model, 0x150 + 32 * i + 12, static_cast<std::uint32_t>(parents[i]));
    }
    tovik::gun_store_byte(model, 0x40C, parts);
    // Minimum at FLT_MAX and maximum at -FLT_MAX let the first point replace both. This must
    // follow init_gun_model, which stores zeros here; a box left at zero would always contain the
    // origin. The fourth lanes are not touched and stay 1.0.
    for (std::size_t s = 0; s < 3; ++s) {
        tovik::gun_store_float(model, 0x3E0 + 4 * s, FLT_MAX);
        tovik::gun_store_float(model, 0x3F0 + 4 * s, -FLT_MAX);
    }
    return model;
}

// Appends an SKM member at a 16-byte boundary and points part `part`'s LOD1
// descriptor at it.
void add_part(GunModel& model, std::vector<std::uint8_t>& hog, std::size_t part,
              const std::vector<std::uint8_t>& skm) {
    // Rounds the size up to a multiple of 16, since the descriptor counts in whole blocks. A HOG
    // of 0x40 bytes is already aligned, so its first mesh lands at 0x40.
    hog.resize((hog.size() + 15) / 16 * 16, 0);
    const auto a = static_cast<std::uint32_t>(hog.size());
    hog.insert(hog.end(), skm.begin(), skm.end());
    const std::size_t d = 0x340 + 16 * part;
    const std::uint8_t c = skm[0];
    // c / 8 + 1 blocks of counts come before the chunks. With one chunk and a member at 0x40 the
    // data starts at 0x50.
    tovik::gun_store_u32(model, d, a + 16 * (c / 8 + 1));
    // Counts only the chunk data, so the blocks skipped by the first word are taken off here too.
    tovik::gun_store_u16(model, d + 4, static_cast<std::uint16_t>(skm.size() / 16 - (c / 8 + 1)));
    tovik::gun_store_byte(model, d + 6, 0);
    tovik::gun_store_byte(model, d + 7, c);
    tovik::gun_store_u32(model, d + 8, a);
    tovik::gun_store_u32(model, d + 12, 0);
}

// Lists every vertex once in order. An index is a single byte, which is ample for the short chunks
// used here.
std::vector<std::uint8_t> strip_of(std::size_t vertices) {
    std::vector<std::uint8_t> strip;
    for (std::size_t i = 0; i < vertices; ++i) strip.push_back(static_cast<std::uint8_t>(i));
    return strip;
}

// Bones lie 7 apart from 133, so bone 1 is 140 and bone 3 is 154.
std::uint16_t bone_address(std::int32_t bone) {
    return static_cast<std::uint16_t>(133 + 7 * bone);
}

std::vector<std::uint8_t> single_group_skm(
    std::int32_t bone, const std::vector<std::array<std::uint16_t, 8>>& vertices,
    std::uint16_t program = 8) {
    // The single row covers all vertices from 0 on, so no vertex is left without a bone.
    tovik::test::SkmChunkSpec spec;
    spec.vertices = vertices;
    const auto v = static_cast<std::uint16_t>(vertices.size());
    spec.rows = {{0, v, bone_address(bone), 0}};
    spec.strip = strip_of(v);
    spec.program = program;
    return tovik::test::skm_file({tovik::test::skm_chunk(spec)}, {static_cast<std::uint8_t>(v)});
}

// Holds a pointer into `hog`. Resizing the vector afterwards can leave it dangling, so the tests
// take the view only after the last add_part.
tovik::HogView view_of(const std::vector<std::uint8_t>& hog) {
    return tovik::HogView{hog.data(), static_cast<std::int64_t>(hog.size()), nullptr, false};
}

// Pass 0x3E0 for the minimum corner and 0x3F0 for the maximum; the fourth lane is left out.
std::array<float, 3> box(const GunModel& model, std::size_t at) {
    return {tovik::gun_record_float(model, at), tovik::gun_record_float(model, at + 4),
            tovik::gun_record_float(model, at + 8)};
}

#ifdef TOVIK_HAVE_LOD1_CASES
TEST(Lod1BoundsTest, TwoPartGunsMatchTheNumpyModel) {
    for (std::size_t n = 0; n < tovik::test::kLod1Cases.size(); ++n) {
        const tovik::test::Lod1Case& c = tovik::test::kLod1Cases[n];
        GunModel model = gun(c.offsets, c.parents, 2);
        // The first 0x40 bytes are filler, which makes the first member's chunks start at 0x50,
        // the offset expected below.
        std::vector<std::uint8_t> hog(0x40, 0xEE);
        add_part(model, hog, 0, single_group_skm(c.bone0, c.vertices0));
        tovik::test::SkmChunkSpec spec;
        spec.vertices = c.vertices1;
        const auto v = static_cast<std::uint16_t>(c.vertices1.size());
        // Rows run last first: the whole-chunk group is processed first.
        spec.rows = {{c.first_b, static_cast<std::uint16_t>(c.weights_b.size()),
                      bone_address(c.bone_b), c.first_b},
                     {0, v, bone_address(c.bone_a), 0}};
        // Weights are listed in processing order, the reverse of the rows: the whole-chunk group a
        // first, then b.
        spec.weights = {c.weights_a, c.weights_b};
        spec.strip = strip_of(v);
        spec.program = 12;
        add_part(
            model, hog, 1,
            tovik::test::skm_file({tovik::test::skm_chunk(spec)}, {static_cast<std::uint8_t>(v)}));
        const auto chunks = tovik::compute_lod1_bounds(model, view_of(hog));
        ASSERT_EQ(chunks.size(), 2u) << n;
        EXPECT_EQ(chunks[0].mscal, 8);
        EXPECT_EQ(chunks[1].mscal, 12);
        EXPECT_EQ(chunks[0].hog_offset, 0x50u);
        // Compared for exact equality, so a change in the order or rounding of the additions can
        // fail here.
        EXPECT_EQ(box(model, 0x3E0), c.min) << n;
        EXPECT_EQ(box(model, 0x3F0), c.max) << n;
        EXPECT_EQ(tovik::gun_record_float(model, 0x3EC), 1.0f);
    }
}
#else
TEST(Lod1BoundsTest, TwoPartGunsMatchTheNumpyModel) {
    // Keeps the test's name in the report, as a skip, when the generated cases are not available.
    GTEST_SKIP() << "numpy was not found when the build was configured";
}
#endif

std::array<std::array<float, 3>, 12> zero_offsets() {
    return {};
}

std::array<std::int32_t, 12> zero_parents() {
    return {};
}

// Parts 0 and 1 have a real mesh but are named by role bytes, and part 2 has a zero chunk start.
// If any of them were measured, the vertex (1, 2, 3) would replace the FLT_MAX values.
TEST(Lod1BoundsTest, RolePartsAndEmptyDescriptorsLeaveTheBoxEmpty) {
    GunModel model = gun(zero_offsets(), zero_parents(), 3);
    std::vector<std::uint8_t> hog(0x40, 0);
    const auto skm = single_group_skm(0, {tovik::test::skm_vertex(1, 2, 3, 0, 0, 0, 0, 0)});
    add_part(model, hog, 0, skm);
    add_part(model, hog, 1, skm);
    tovik::gun_store_u32(model, 0x340 + 32, 0);  // part 2: no LOD1 data
    tovik::gun_store_byte(model, 0x410, 0);      // holster
    tovik::gun_store_byte(model, 0x414, 1);      // second body
    EXPECT_TRUE(tovik::compute_lod1_bounds(model, view_of(hog)).empty());
    EXPECT_EQ(box(model, 0x3E0), (std::array<float, 3>{FLT_MAX, FLT_MAX, FLT_MAX}));
    EXPECT_EQ(box(model, 0x3F0), (std::array<float, 3>{-FLT_MAX, -FLT_MAX, -FLT_MAX}));
    EXPECT_EQ(tovik::gun_record_float(model, 0x3FC), 1.0f);
}

// Bone 3 plus its parent 5 gives (1.5, 2.25, 2). The vertex (1, -1, 2) goes to (2.5, 1.25, 4) and
// (-2, 4, 0.5) to (-0.5, 6.25, 2.5), so the minimum and the maximum each mix lanes from both
// points.
TEST(Lod1BoundsTest, OneGroupCoveringEveryVertexIsTheBonePlacedPoint) {
    auto offsets = zero_offsets();
    auto parents = zero_parents();
    offsets[3] = {1.0f, 2.0f, 3.0f};
    offsets[5] = {0.5f, 0.25f, -1.0f};
    parents[3] = 5;
    GunModel model = gun(offsets, parents, 1);
    std::vector<std::uint8_t> hog(0x40, 0);
    add_part(model, hog, 0,
             single_group_skm(3, {tovik::test::skm_vertex(1, -1, 2, 0, 0, 0, 0, 0),
                                  tovik::test::skm_vertex(-2, 4, 0.5f, 0, 0, 0, 0, 0)}));
    tovik::compute_lod1_bounds(model, view_of(hog));
    EXPECT_EQ(box(model, 0x3E0), (std::array<float, 3>{-0.5f, 1.25f, 2.5f}));
    EXPECT_EQ(box(model, 0x3F0), (std::array<float, 3>{2.5f, 6.25f, 4.0f}));
}

TEST(Lod1BoundsTest, RefusalsNameTheRoutine) {
    struct Case {
        const char* what;
        std::function<void(GunModel&, std::vector<std::uint8_t>&)> change;
        std::string error;
        std::int64_t undefined = -1;  // a HOG byte the defined map leaves out
    };
    const auto v = tovik::test::skm_vertex(1, 1, 1, 0, 0, 0, 0, 0);
    // The single mesh sits at 0x40 with its chunk from 0x50. The offsets in the messages follow
    // from that: 0x42 lies in the block of counts and 0x63 in the chunk.
    const Case cases[] = {
        {"parent outside the bones",
         [](GunModel& m, std::vector<std::uint8_t>&) { tovik::gun_store_u32(m, 0x150 + 12, 12); },
         "0038d720: bone parent index outside the 12 GUN bones (reads the LOD records)"},
        {"stale parent",
         [](GunModel& m, std::vector<std::uint8_t>&) {
             // Byte 13 of bone 1's block is the second byte of its parent index, at 0x17D. One
             // stale byte is enough to refuse the word.
             tovik::gun_clear_written(m, 0x150 + 32 + 13, 1);
         },
         "0038d720: reads stale model +17d"},
        {"stale role byte",
         [](GunModel& m, std::vector<std::uint8_t>&) { tovik::gun_clear_written(m, 0x412, 1); },
         "0038d720: reads stale model +412"},
        {"chunks past the HOG",
         [](GunModel&, std::vector<std::uint8_t>& h) { h.resize(h.size() - 16); },
         "0038d720: LOD1 chunks run past the HOG"},
        {"data offset not after the descriptors",
         [](GunModel& m, std::vector<std::uint8_t>& h) {
             // The HOG grows by the same 16 bytes as the start moves. Otherwise the chunks would
             // run past its end and the case would meet that error instead.
             h.resize(h.size() + 16, 0);
             tovik::gun_store_u32(m, 0x340, tovik::gun_record_word(m, 0x340) + 16);
         },
         "0038d720: LOD1 record +0 is not the chunk start after the descriptors (not ported)"},
        {"undecodable",
         [](GunModel& m, std::vector<std::uint8_t>& h) {
             // The word at 0x348 is the member's start, so this changes its second byte. The end
             // of the message is the mesh decoder's own text.
             h[tovik::gun_record_word(m, 0x348) + 1] = 4;
         },
         "0038d720: LOD1 chunk not decodable as a query packet: SKM unsupported envelope"},
        {"an undefined byte inside the chunks", [](GunModel&, std::vector<std::uint8_t>&) {},
         "0038d720: reads HOG +63 (undefined)", 0x63},
        {"an undefined block count", [](GunModel&, std::vector<std::uint8_t>&) {},
         "0038d720: reads HOG +42 (undefined)", 0x42},
        {"block counts read past the HOG",
         [](GunModel& m, std::vector<std::uint8_t>& h) {
             // With 255 chunks the walk over the counts goes past the 0x60 bytes that remain, and
             // the first byte outside is the one named.
             tovik::gun_store_byte(m, 0x347, 255);
             h.resize(0x50 + 16);
         },
         "0038d720: reads HOG +60 (outside the HOG)"},
    };
    for (const Case& c : cases) {
        GunModel model = gun(zero_offsets(), zero_parents(), 1);
        std::vector<std::uint8_t> hog(0x40, 0);
        add_part(model, hog, 0, single_group_skm(0, {v}));
        c.change(model, hog);
        // Sized after the change, because some cases resize the HOG and the map needs one flag per
        // byte.
        std::vector<std::uint8_t> defined(hog.size(), 1);
        if (c.undefined >= 0) defined[static_cast<std::size_t>(c.undefined)] = 0;
        tovik::HogView view{hog.data(), static_cast<std::int64_t>(hog.size()), defined.data(),
                            true};
        EXPECT_EQ(error_of([&] { tovik::compute_lod1_bounds(model, view); }), c.error) << c.what;
    }
}

// Which program a chunk may start depends on its groups: 8 and 14 pass with a single bone and 12
// with several, while 24 is refused for one bone and 8 for several.
TEST(Lod1BoundsTest, MscalEntriesAndContinuations) {
    struct Case {
        std::uint16_t program;
        bool multi;
        std::string error;
    };
    const Case cases[] = {
        {8, false, ""},
        {14, false, ""},
        {24, false, "0038d720: LOD1 single-bone chunk MSCAL entry 24 not interpreter-verified"},
        {12, true, ""},
        {8, true, "0038d720: LOD1 multi-bone chunk MSCAL entry 8 not interpreter-verified"},
    };
    for (const Case& c : cases) {
        GunModel model = gun(zero_offsets(), zero_parents(), 1);
        std::vector<std::uint8_t> hog(0x40, 0);
        tovik::test::SkmChunkSpec spec;
        spec.vertices.assign(2, tovik::test::skm_vertex(1, 1, 1, 0, 0, 0, 0, 0));
        spec.strip = strip_of(2);
        spec.program = c.program;
        if (c.multi) {
            // Rows run last first, so the group on bone 1 covers both vertices with weight 0.5 and
            // the one on bone 0 then adds 0.5 to vertex 1.
            spec.rows = {{1, 1, 133, 1}, {0, 2, 140, 0}};
            spec.weights = {{0.5f, 0.5f}, {0.5f}};
        } else {
            spec.rows = {{0, 2, 133, 0}};
        }
        add_part(model, hog, 0, tovik::test::skm_file({tovik::test::skm_chunk(spec)}, {2}));
        EXPECT_EQ(error_of([&] { tovik::compute_lod1_bounds(model, view_of(hog)); }), c.error)
            << c.program;
    }
    GunModel model = gun(zero_offsets(), zero_parents(), 1);
    std::vector<std::uint8_t> hog(0x40, 0);
    tovik::test::SkmChunkSpec spec;
    spec.vertices.assign(2, tovik::test::skm_vertex(1, 1, 1, 0, 0, 0, 0, 0));
    spec.rows = {{0, 2, 133, 0}};
    spec.strip = strip_of(2);
    // Program 22 is the first call, and after_call puts two more calls behind it. The refusal is
    // about those later calls, not about 22.
    spec.program = 22;
    spec.after_call = {0x14000002u, 0x14000006u};
    add_part(model, hog, 0, tovik::test::skm_file({tovik::test::skm_chunk(spec)}, {2}));
    EXPECT_EQ(
        error_of([&] { tovik::compute_lod1_bounds(model, view_of(hog)); }),
        "0038d720: LOD1 chunk with render continuations (MSCAL after the query entry; not ported)");
}

// Each step repairs the fault before it and brings in the next, so the order of the steps matters:
// a fault left in place would be reported again and hide the check under test.
TEST(Lod1BoundsTest, ChunkShapesOutsideTheMicroprogramAreRefused) {
    tovik::BoneMatrices matrices{};
    tovik::SkmChunk chunk;
    // One more than the 30 vertices allowed.
    chunk.vertices.resize(31);
    chunk.influences.push_back({0, 133, 0, 0, std::vector<float>(31, 1.0f)});
    EXPECT_EQ(error_of([&] { tovik::transform_chunk_vertices(chunk, matrices); }),
              "0038d720: chunk vertex count outside 1..30 (not ported)");
    // Nine vertices pass the first check, so the nine groups are what is refused.
    chunk.vertices.resize(9);
    chunk.influences.assign(9, {0, 133, 0, 0, std::vector<float>(1, 1.0f)});
    EXPECT_EQ(error_of([&] { tovik::transform_chunk_vertices(chunk, matrices); }),
              "0038d720: chunk group count outside 1..8 (not ported)");
    chunk.influences.resize(2);
    // There are 11 matrices, so 10 is the last usable bone here, although a gun has 12 bones.
    chunk.influences[1].bone = 11;
    EXPECT_EQ(error_of([&] { tovik::transform_chunk_vertices(chunk, matrices); }),
              "0038d720: group bone outside the 11 matrices (WX0 qwords past 216 are stale)");
    // Starts at vertex 8 with two weights and so needs vertex 9, while the chunk ends at 8.
    chunk.influences[1] = {0, 133, 0, 8, std::vector<float>(2, 1.0f)};
    EXPECT_EQ(error_of([&] { tovik::transform_chunk_vertices(chunk, matrices); }),
              "0038d720: group range outside the chunk (not ported)");
    chunk.influences[1] = {0, 133, 0, 1, std::vector<float>(1, 1.0f)};
    // Group 1 fits again, and now group 0 begins one vertex late.
    chunk.influences[0].first_vertex = 1;
    EXPECT_EQ(error_of([&] { tovik::transform_chunk_vertices(chunk, matrices); }),
              "0038d720: the first group does not start at vertex 0 (not ported)");
}

// With identity matrices, vertex 0 comes out at its own position with a fourth lane of 1. No group
// reaches vertex 1, and its output is 32896 plus 1, 2, 3 and 4, taken from the fields after the
// position; the 9s do not appear.
TEST(Lod1BoundsTest, UncoveredVerticesOfOneGroupKeepTheUnpackedFields) {
    tovik::BoneMatrices matrices{};
    for (auto& m : matrices) m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    tovik::SkmChunk chunk;
    chunk.vertices.resize(2);
    chunk.vertices[1] = {{9, 9, 9}, {1, 2, 3}, {4, 5}};
    chunk.influences.push_back({0, 133, 0, 0, std::vector<float>(1, 1.0f)});
    const auto out = tovik::transform_chunk_vertices(chunk, matrices);
    EXPECT_EQ(out[1], (tovik::WxVector{32897.0f, 32898.0f, 32899.0f, 32900.0f}));
    EXPECT_EQ(out[0], (tovik::WxVector{0, 0, 0, 1}));
}

// The tag is passed in by the caller and starts each message. A sum may be refused because
// flushing changes it: FLT_MIN plus half of itself is 1.5 * FLT_MIN when denormals are kept, but
// FLT_MIN once they are flushed.
TEST(Lod1BoundsTest, WxRules) {
    const std::string tag = "0038d720";
    // Small integers stored in float lanes read as denormals and flush.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(tovik::wx_add(from_bits(3), from_bits(0), tag)), 0u);
    EXPECT_EQ(tovik::wx_add(1.5f, 2.25f, tag), 3.75f);
    EXPECT_EQ(error_of([&] { (void)tovik::wx_add(1.0f, kInf, tag); }),
              "0038d720: add.s / vadd operand with exponent 255 (not ported)");
    EXPECT_EQ(error_of([&] { (void)tovik::wx_add(FLT_MAX, FLT_MAX, "0038cd90"); }),
              "0038cd90: add.s / vadd overflows (not ported)");
    // A denormal next to a normal whose sum differs once flushed.
    EXPECT_EQ(error_of([&] { (void)tovik::wx_add(FLT_MIN, from_bits(0x00400000u), tag); }),
              "0038d720: add.s / vadd on a denormal operand (interpreter and hardware differ; not "
              "ported)");
    EXPECT_EQ(tovik::wx_min_max(1.0f, 1.0f, true, tag), 1.0f);
    // The third argument chooses the maximum when true and the minimum when false.
    EXPECT_EQ(tovik::wx_min_max(1.0f, -2.0f, true, tag), 1.0f);
    EXPECT_EQ(tovik::wx_min_max(1.0f, -2.0f, false, tag), -2.0f);
    // The two zeros compare equal but differ in sign, so the choice between them would show in the
    // result's bits.
    EXPECT_EQ(error_of([&] { (void)tovik::wx_min_max(0.0f, -0.0f, false, tag); }),
              "0038d720: VMINI / VMAX of +0 and -0 (not ported)");
    EXPECT_EQ(error_of([&] { (void)tovik::wx_min_max(from_bits(1), 1.0f, false, tag); }),
              "0038d720: VMINI / VMAX operand not ported (denormal or exponent 255)");
    EXPECT_EQ(error_of([&] { (void)tovik::wx_operand(kInf, tag); }),
              "0038d720: WX0 operand with exponent 255 (not ported)");
    EXPECT_EQ(error_of([&] { (void)tovik::wx_result(-kInf, tag); }),
              "0038d720: WX0 result overflows (the interpreter clamps; not ported)");
    // A negative denormal flushes to -0, so the sign bit survives. The bits are compared because
    // -0 == +0 would hide a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(tovik::wx_operand(from_bits(0x80000001u), tag)),
              0x80000000u);
    // Each product is FLT_MAX and still finite; it is their sum in the x lane that overflows, so
    // the check has to cover the running total as well as the products.
    const tovik::WxMatrix big{{{FLT_MAX, 0, 0, 0}, {FLT_MAX, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    EXPECT_EQ(error_of([&] {
                  (void)tovik::wx_transform(big, {1, 1, 0, 1}, tag);
              }),
              "0038d720: WX0 result overflows (the interpreter clamps; not ported)");
}

}  // namespace lod1_bounds_test

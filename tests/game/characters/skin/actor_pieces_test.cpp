/*
 * Checks how character parts become one Mesh and how finished pieces are joined into another.
 * There are two builders, character_mesh on a worker pool and append_character_parts in series,
 * and the tests hold them to the same result, byte for byte in the larger cases. Joining works the
 * same way, with indices, surfaces and entries moved to follow what is already there. The expected
 * numbers come from ramp_part, whose vertex i lies at x = offset + 0.5i, y = 2 - 0.25i and z = -3
 * + 0.125i.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include "actor_pieces.h"
#include "error_text.h"
#include "mesh_fixture.h"
#include "worker_pool.h"

namespace tovik {
namespace {

using test::error_of;
using test::ramp_part;
using test::same_bytes;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Without parts and without keep the contents are cleared, but the old bounds stay, since there is
// no vertex to compute new ones from.
TEST(CharacterMesh, EmptyCharacterClearsEntriesAndKeepsBounds) {
    WorkerPool pool(0);
    Mesh mesh;
    mesh.part_entries.resize(2);
    mesh.surfaces.resize(2);
    mesh.vertices.resize(4);
    mesh.indices.resize(6);
    mesh.bounds = {1, 2, 3, 4, 5, 6};
    character_mesh(pool, mesh, {}, {}, false, true, nullptr, nullptr, nullptr);
    EXPECT_TRUE(mesh.part_entries.empty());
    EXPECT_TRUE(mesh.surfaces.empty());
    EXPECT_TRUE(mesh.vertices.empty());
    EXPECT_TRUE(mesh.indices.empty());
    EXPECT_EQ(mesh.bounds, (std::array<float, 6>{1, 2, 3, 4, 5, 6}));
}

// With the geometry flag off, each part still gets an entry so that part numbers stay valid. The
// entry's texture index is the part number; 40 and 41 from the id list must not appear.
TEST(CharacterMesh, WithoutGeometryEveryPartGetsOnlyADefaultEntry) {
    WorkerPool pool(0);
    const std::vector<AnimatedCharacterGeometry> parts = {ramp_part(4, 2), ramp_part(3, 1)};
    const std::vector<std::uint32_t> ids = {40, 41};
    for (bool serial : {false, true}) {
        Mesh mesh;
        if (serial) {
            append_character_parts(mesh, parts, {true, true}, false, false, &ids, nullptr);
        } else {
            character_mesh(pool, mesh, parts, {true, true}, false, false, &ids, nullptr, nullptr);
        }
        ASSERT_EQ(mesh.part_entries.size(), 2u);
        MeshPartEntry expected;
        for (std::int32_t i = 0; i < 2; ++i) {
            expected.texture_index = i;  // the ids are not used
            EXPECT_EQ(mesh.part_entries[i], expected);
        }
        EXPECT_TRUE(mesh.vertices.empty());
        EXPECT_TRUE(mesh.surfaces.empty());
    }
}

// A part built without ids takes its own number as texture index, and the other fields keep the
// values listed here.
TEST(CharacterMesh, DefaultEntryHasTheRendererDefaults) {
    WorkerPool pool(0);
    Mesh mesh;
    character_mesh(pool, mesh, {ramp_part(3, 1)}, {}, false, true, nullptr, nullptr, nullptr);
    ASSERT_EQ(mesh.part_entries.size(), 1u);
    const MeshPartEntry& e = mesh.part_entries[0];
    EXPECT_EQ(e.texture_index, 0);
    EXPECT_EQ(e.flags, 0u);
    EXPECT_EQ(e.shader, 0u);
    EXPECT_TRUE(e.passes.empty());
    EXPECT_EQ(e.axis, (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(e.rotation_only, 1);
    EXPECT_EQ(e.alpha_flags, 0u);
    EXPECT_FALSE(e.rq_alpha.has_value());
    EXPECT_EQ(e.packet, nullptr);
    EXPECT_EQ(e.vertex_lighting_only, 0);
}

// Vertex fields, colours, gore weights, texture ids (shorter than the parts),
// surfaces and index offsets, for both builders.
TEST(CharacterMesh, BuildsVerticesSurfacesAndTextureIndices) {
    WorkerPool pool(2);
    const std::vector<AnimatedCharacterGeometry> parts = {ramp_part(4, 2), ramp_part(3, 1, 10.0f),
                                                          ramp_part(3, 1, -5.0f)};
    // Missing flags count as untextured, and missing ids fall back to the part number. The short
    // lists make parts 1 and 2 run past the end of the ids and part 2 past the end of the flags.
    const std::vector<bool> textured = {true, false};  // part 2 lies past the flags
    const std::vector<std::uint32_t> ids = {77};
    GoreArrays gore(3);
    gore[1] = {0x5A17, 0x0000, 0x0301};
    for (bool serial : {false, true}) {
        Mesh mesh;
        if (serial) {
            append_character_parts(mesh, parts, textured, false, true, &ids, &gore);
        } else {
            character_mesh(pool, mesh, parts, textured, false, true, &ids, &gore, nullptr);
        }
        ASSERT_EQ(mesh.vertices.size(), 10u);
        ASSERT_EQ(mesh.indices.size(), 12u);
        // Part 0 has four vertices, so index 5 is vertex 1 of part 1: x = 10 + 0.5, y = 2 - 0.25
        // and z = -3 + 0.125. The part is untextured and so gets the fixed colour, while textured
        // vertices are white.
        const MeshVertex& v5 = mesh.vertices[5];  // part 1, vertex 1
        EXPECT_EQ(v5.x, 10.5f);
        EXPECT_EQ(v5.y, 1.75f);
        EXPECT_EQ(v5.z, -2.875f);
        EXPECT_EQ(v5.ny, 1.0f);
        EXPECT_EQ(v5.u, 1.0f / 1024.0f);
        EXPECT_EQ((std::array<float, 4>{v5.r, v5.g, v5.b, v5.a}),
                  (std::array<float, 4>{0.85f, 0.62f, 0.38f, 1.0f}));
        // A gore word is split into bytes and each is scaled by 1/128. For 0x5A17 the low byte
        // 0x17 goes to g0 and the high byte 0x5A to g1; for 0x0301 they are 1 and 3.
        const MeshVertex& v4 = mesh.vertices[4];
        EXPECT_EQ(v4.g0, 0x17 * 0.0078125f);
        EXPECT_EQ(v4.g1, 0x5A * 0.0078125f);
        EXPECT_EQ(v4.g2, 0x5A * 0.0078125f);
        EXPECT_EQ(mesh.vertices[6].g0, 1 * 0.0078125f);
        EXPECT_EQ(mesh.vertices[6].g1, 3 * 0.0078125f);
        EXPECT_EQ(mesh.vertices[0].g0, 0.0f);
        EXPECT_EQ(mesh.vertices[0].r, 1.0f);
        EXPECT_EQ(mesh.vertices[8].g, 0.62f);
        // Indices are rebased by the vertices placed before the part: 4 for part 1 and 7 for part
        // 2.
        EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        // A surface holds the part number, the first index, the index count and the GPU draw
        // number. The counts 6, 3 and 3 are three per triangle, and each start is the sum of the
        // counts before it.
        EXPECT_EQ(mesh.surfaces,
                  (std::vector<MeshSurface>{{0, 0, 6, 0}, {1, 6, 3, 0}, {2, 9, 3, 0}}));
        EXPECT_EQ(mesh.part_entries[0].texture_index, 77);
        EXPECT_EQ(mesh.part_entries[1].texture_index, 1);
        EXPECT_EQ(mesh.part_entries[2].texture_index, 2);
        EXPECT_EQ(mesh.bounds, (std::array<float, 6>{-5.0f, 1.25f, -3.0f, 11.0f, 2.0f, -2.625f}));
    }
}

// An empty entry means no gore and gives zero weights. A non-empty entry needs one word per
// vertex: two words for the three vertices of part 1 are refused, after part 0 has already been
// added.
TEST(CharacterMesh, GoreEntriesMustMatchTheVerticesUnlessEmpty) {
    WorkerPool pool(0);
    const std::vector<AnimatedCharacterGeometry> parts = {ramp_part(4, 2), ramp_part(3, 1)};
    GoreArrays empty_entry(2);
    GoreArrays wrong(2);
    wrong[1] = {1, 2};
    for (bool serial : {false, true}) {
        Mesh mesh;
        auto build = [&](const GoreArrays* gore) {
            if (serial) {
                append_character_parts(mesh, parts, {}, false, true, nullptr, gore);
            } else {
                character_mesh(pool, mesh, parts, {}, false, true, nullptr, gore, nullptr);
            }
        };
        EXPECT_EQ(error_of([&] { build(&empty_entry); }), "");
        EXPECT_EQ(mesh.vertices[5].g0, 0.0f);
        EXPECT_EQ(error_of([&] { build(&wrong); }),
                  "Character gore: subtracts differ from the part's vertices");
        // The part before the bad one stays appended.
        EXPECT_EQ(mesh.surfaces.size(), 1u);
    }
}

// 40000 vertices and 10000 triangles: three vertex chunks, one index chunk,
// the same mesh on any pool as in the serial builder.
TEST(CharacterMesh, LargePartRunsInChunksWithTheSerialResult) {
    const std::vector<AnimatedCharacterGeometry> parts = {ramp_part(40000, 10000)};
    Mesh serial;
    append_character_parts(serial, parts, {true}, false, true, nullptr, nullptr);
    // Zero workers must work as well, and the number of workers may not change a single byte.
    for (std::uint32_t workers : {0u, 1u, 3u}) {
        WorkerPool pool(workers);
        Mesh mesh;
        character_mesh(pool, mesh, parts, {true}, false, true, nullptr, nullptr, nullptr);
        EXPECT_TRUE(same_bytes(mesh, serial)) << workers << " workers";
    }

    // A producer sees exactly the chunk ranges.
    WorkerPool pool(3);
    std::mutex lock;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    std::vector<std::array<std::uint32_t, 3>> triangles(10000, {0, 1, 2});
    std::vector<PartSource> sources(1);
    sources[0].vertex_count = 40000;
    sources[0].triangles = triangles.data();
    sources[0].triangle_count = triangles.size();
    // The producer writes relative to its own range, so vertex i goes to out[i - first]. It may
    // run on several workers at once, which is why the shared list is guarded while the vertex
    // writes need no lock.
    sources[0].producer = [&](std::uint64_t first, std::uint64_t end, MeshVertex* out) {
        for (std::uint64_t i = first; i < end; ++i) out[i - first].x = static_cast<float>(i);
        std::lock_guard<std::mutex> hold(lock);
        calls.emplace_back(first, end);
    };
    Mesh mesh;
    // The source's counts replace those of the five-vertex part, giving 40000 vertices and 30000
    // indices.
    character_mesh(pool, mesh, {ramp_part(5, 1)}, {true}, false, true, nullptr, nullptr, &sources);
    // Workers finish in no fixed order, so the ranges are sorted before they are compared. 40000
    // vertices split into two chunks of 16384 and a last one of 7232.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                         {0, 16384}, {16384, 32768}, {32768, 40000}}));
    EXPECT_EQ(mesh.vertices.size(), 40000u);
    EXPECT_EQ(mesh.vertices[39999].x, 39999.0f);
    EXPECT_EQ(mesh.vertices[39999].r, 1.0f);
    EXPECT_EQ(mesh.bounds[0], 0.0f);
    EXPECT_EQ(mesh.bounds[3], 39999.0f);
    EXPECT_EQ(mesh.indices.size(), 30000u);
}

TEST(CharacterMesh, GpuDrawnSourceAddsASurfaceWithoutGeometry) {
    WorkerPool pool(0);
    std::vector<std::array<std::uint32_t, 3>> triangles(7, {0, 1, 2});
    std::vector<PartSource> sources(3);
    sources[1].vertex_count = 50;
    sources[1].triangles = triangles.data();
    sources[1].triangle_count = 7;
    // A non-zero GPU draw number keeps the part's vertices and indices out of the mesh. The
    // surface still carries that number with a start of 0 and a count of 7 * 3 = 21.
    sources[1].gpu_draw = 3;
    // No vertices are stored for this part, so the box has to come from the source to be counted
    // in the mesh bounds.
    sources[1].bounds = {-100, -100, -100, 100, 100, 100};
    sources[1].bounds_present = true;
    const std::vector<AnimatedCharacterGeometry> parts = {ramp_part(4, 2), ramp_part(9, 9),
                                                          ramp_part(3, 1)};
    Mesh mesh;
    character_mesh(pool, mesh, parts, {}, false, true, nullptr, nullptr, &sources);
    EXPECT_EQ(mesh.vertices.size(), 7u);
    EXPECT_EQ(mesh.indices.size(), 9u);
    EXPECT_EQ(mesh.surfaces, (std::vector<MeshSurface>{{0, 0, 6, 0}, {1, 0, 21, 3}, {2, 6, 3, 0}}));
    EXPECT_EQ(mesh.indices[6], 4u);  // the third part's vertices follow the first's
    EXPECT_EQ(mesh.bounds, (std::array<float, 6>{-100, -100, -100, 100, 100, 100}));
    EXPECT_EQ(mesh.part_entries.size(), 3u);
}

// With keep set, the second build continues from the first: its surface starts at index 6, its
// last index is 4 + 2 = 6, and the upper x bound grows to 20 + 1 = 21.
TEST(CharacterMesh, KeepAppendsAfterTheContents) {
    WorkerPool pool(0);
    Mesh mesh;
    character_mesh(pool, mesh, {ramp_part(4, 2)}, {}, false, true, nullptr, nullptr, nullptr);
    character_mesh(pool, mesh, {ramp_part(3, 1, 20.0f)}, {}, true, true, nullptr, nullptr, nullptr);
    Mesh serial;
    append_character_parts(serial, {ramp_part(4, 2)}, {}, false, true, nullptr, nullptr);
    append_character_parts(serial, {ramp_part(3, 1, 20.0f)}, {}, true, true, nullptr, nullptr);
    EXPECT_TRUE(same_bytes(mesh, serial));
    EXPECT_EQ(mesh.surfaces.back(), (MeshSurface{1, 6, 3, 0}));
    EXPECT_EQ(mesh.indices.back(), 6u);
    EXPECT_EQ(mesh.bounds[3], 21.0f);
}

// Keep continues the numbering at 2 instead of starting again at 0, and a call without keep
// discards the five earlier entries.
TEST(CharacterMesh, PlaceholdersNumberTheirEntries) {
    Mesh mesh;
    append_placeholder_parts(mesh, 2, false);
    append_placeholder_parts(mesh, 3, true);
    ASSERT_EQ(mesh.part_entries.size(), 5u);
    for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(mesh.part_entries[i].texture_index, i);
    append_placeholder_parts(mesh, 1, false);
    EXPECT_EQ(mesh.part_entries.size(), 1u);
}

// Three texture flags cover the largest piece built here; a shorter piece leaves the rest unused.
Mesh piece_of(std::vector<AnimatedCharacterGeometry> parts, const std::vector<std::uint32_t>* ids) {
    Mesh piece;
    append_character_parts(piece, parts, {true, true, true}, false, true, ids, nullptr);
    return piece;
}

// Entries below the piece's texture count keep their texture index, and later ones are moved by
// the destination's entry count. The position decides, not the value: 90 and 91 are far above the
// count of 2 and stay, while entry 2 becomes 7. Surface part numbers always move by 5.
TEST(ActorPieces, JoinedPieceEntriesPastTheTextureCountMove) {
    const std::vector<std::uint32_t> ids = {90, 91};
    const Mesh piece = piece_of({ramp_part(4, 2), ramp_part(3, 1), ramp_part(3, 1)}, &ids);
    for (std::uint32_t workers : {0u, 2u}) {
        WorkerPool pool(workers);
        Mesh destination;
        append_placeholder_parts(destination, 5, false);
        append_actor_piece(pool, destination, piece, 2);
        ASSERT_EQ(destination.part_entries.size(), 8u);
        EXPECT_EQ(destination.part_entries[5].texture_index, 90);
        EXPECT_EQ(destination.part_entries[6].texture_index, 91);
        EXPECT_EQ(destination.part_entries[7].texture_index, 2 + 5);
        EXPECT_EQ(destination.surfaces,
                  (std::vector<MeshSurface>{{5, 0, 6, 0}, {6, 6, 3, 0}, {7, 9, 3, 0}}));
        EXPECT_EQ(destination.bounds, piece.bounds);

        Mesh serial;
        append_placeholder_parts(serial, 5, false);
        append_actor_piece_serial(serial, piece, 2);
        EXPECT_TRUE(same_bytes(serial, destination));
    }
}

TEST(ActorPieces, JoinOfManyPiecesEqualsOneSerialBuild) {
    std::vector<AnimatedCharacterGeometry> all;
    std::vector<Mesh> pieces;
    for (std::uint32_t i = 0; i < 5; ++i) {
        // Piece sizes alternate between 5 and 20005 vertices, while the triangle count grows from
        // 1 to 28001, so small and large pieces meet in one join.
        std::vector<AnimatedCharacterGeometry> parts = {
            ramp_part(20000 * (i % 2) + 5, 7000 * i + 1, static_cast<float>(i) - 2.0f)};
        all.push_back(parts[0]);
        pieces.push_back(piece_of(parts, nullptr));
    }
    Mesh serial;
    append_character_parts(serial, all, {true, true, true, true, true}, false, true, nullptr,
                           nullptr);
    std::vector<const Mesh*> list;
    for (const Mesh& p : pieces) list.push_back(&p);
    // With a texture count of 0 each entry is moved, so piece i ends with texture index i, just as
    // in one serial build of five parts.
    const std::vector<std::uint64_t> counts(5, 0);
    for (std::uint32_t workers : {0u, 3u}) {
        WorkerPool pool(workers);
        Mesh joined;
        // These entries must be gone afterwards: the join replaces the contents, or the bytes
        // could not equal the serial mesh.
        joined.part_entries.resize(3);
        std::vector<std::array<std::uint64_t, 4>> placed;
        append_actor_pieces(
            pool, joined, list, counts,
            [&](std::uint64_t i, std::uint64_t first, std::uint64_t end, std::uint64_t surface) {
                placed.push_back({i, first, end, surface});
            });
        EXPECT_TRUE(same_bytes(joined, serial)) << workers << " workers";
        ASSERT_EQ(placed.size(), 5u);
        // The callback receives the piece, its vertex range and its first surface. Piece 1 follows
        // 5 vertices and adds 20005, so it ends at 20010.
        EXPECT_EQ(placed[1], (std::array<std::uint64_t, 4>{1, 5, 20010, 1}));
        EXPECT_EQ(placed[4], (std::array<std::uint64_t, 4>{4, 40020, 40025, 4}));
    }
}

TEST(ActorPieces, NaNPositionsNeverReplaceABound) {
    WorkerPool pool(2);
    // Piece 0: ordinary. Piece 1: a NaN vertex and a stale stored box that
    // must not be used. Piece 2: NaN as its very first vertex.
    Mesh a = piece_of({ramp_part(3, 1)}, nullptr);
    Mesh b = piece_of({ramp_part(3, 1, 4.0f)}, nullptr);
    b.vertices[1].y = kNaN;
    b.bounds = {-1000, -1000, -1000, 1000, 1000, 1000};
    const std::vector<const Mesh*> list = {&a, &b};
    const std::vector<std::uint64_t> counts = {0, 0};
    Mesh joined;
    append_actor_pieces(pool, joined, list, counts, nullptr);
    // The NaN in y is skipped, because a comparison with it is false, and the neighbours still
    // give 1.5 and 2. The bounds come from the vertices here, so the box of a thousand leaves no
    // trace.
    EXPECT_EQ(joined.bounds, (std::array<float, 6>{0.0f, 1.5f, -3.0f, 5.0f, 2.0f, -2.75f}));

    Mesh c = piece_of({ramp_part(3, 1, 4.0f)}, nullptr);
    // As the first value it becomes the starting bound, and a later comparison against NaN is
    // false too. Only x is affected; y and z are still computed.
    c.vertices[0].x = kNaN;
    const std::vector<const Mesh*> first_nan = {&c, &a};
    append_actor_pieces(pool, joined, first_nan, counts, nullptr);
    // The NaN is the first value copied; nothing later can replace it.
    EXPECT_TRUE(std::isnan(joined.bounds[0]));
    EXPECT_TRUE(std::isnan(joined.bounds[3]));
    EXPECT_EQ(joined.bounds[1], 1.5f);
}

TEST(ActorPieces, GpuSurfaceTakesTheSerialJoinForEveryPiece) {
    WorkerPool pool(3);
    Mesh a = piece_of({ramp_part(3, 1)}, nullptr);
    Mesh gpu = piece_of({ramp_part(3, 1, 1.0f)}, nullptr);
    // A surface with a GPU draw number has no vertices in the piece to measure, so for this piece
    // the stored box counts as well, unlike in the ordinary join.
    gpu.surfaces.push_back({0, 0, 30, 1});
    gpu.bounds = {-50, 0, 0, 0, 0, 60};
    const std::vector<const Mesh*> list = {&a, &gpu};
    const std::vector<std::uint64_t> counts = {0, 0};
    Mesh joined;
    std::vector<std::uint64_t> ends;
    append_actor_pieces(pool, joined, list, counts,
                        [&](std::uint64_t, std::uint64_t, std::uint64_t end, std::uint64_t) {
                            ends.push_back(end);
                        });
    EXPECT_EQ(ends, (std::vector<std::uint64_t>{3, 6}));
    // The bounds mix both sources: -50 and 60 come from the stored box, while the upper x of 2
    // comes from the piece's vertices, since the box ends at 0 there.
    EXPECT_EQ(joined.bounds, (std::array<float, 6>{-50.0f, 0.0f, -3.0f, 2.0f, 2.0f, 60.0f}));
    EXPECT_EQ(joined.surfaces.back(), (MeshSurface{1, 0, 30, 1}));  // GPU range not rebased
    EXPECT_EQ(joined.surfaces[1], (MeshSurface{1, 3, 3, 0}));
    EXPECT_EQ(joined.indices[3], 3u);
}

// The counts are checked before the destination is cleared. Starting with a filled mesh makes an
// early clear visible.
TEST(ActorPieces, OneTextureCountPerPieceOrNothingChanges) {
    WorkerPool pool(0);
    Mesh a = piece_of({ramp_part(3, 1)}, nullptr);
    Mesh joined = a;
    const std::vector<const Mesh*> list = {&a, &a};
    const std::vector<std::uint64_t> counts = {0};
    EXPECT_EQ(error_of([&] { append_actor_pieces(pool, joined, list, counts, nullptr); }),
              "append_actor_pieces: one texture count per piece");
    EXPECT_TRUE(same_bytes(joined, a));
}

TEST(ReplacementSource, ProducerSkinsTheModelVertices) {
    gfx::ReplacementModel model;
    gfx::ReplacementVertex v;
    v.position = {1, 2, 3};
    v.normal = {0, 0, 1};
    v.uv = {0.25f, 0.75f};
    v.influences = 2;
    v.bones = {0, 1};
    v.weights = {0.5f, 0.5f};
    model.vertices = {v, v};
    model.triangles = {{0, 1, 1}};
    gfx::ReplacementDraw draw;
    draw.model = &model;
    gfx::SkinPaletteEntry identity{};
    // A palette entry holds two 4 by 4 matrices in a row, and the indices 5 * i and 16 + 5 * i are
    // their diagonals. The translation below changes only the first matrix.
    for (int i = 0; i < 4; ++i) identity[5 * i] = identity[16 + 5 * i] = 1.0f;
    gfx::SkinPaletteEntry moved = identity;
    moved[12] = 10.0f;  // translate x by 10 (column-major)
    draw.palette = {identity, moved};
    const PartSource source = replacement_source(draw);
    EXPECT_EQ(source.vertex_count, 2u);
    EXPECT_EQ(source.triangle_count, 1u);
    EXPECT_EQ(source.gpu_draw, 0u);
    EXPECT_FALSE(source.bounds_present);
    MeshVertex out[1];
    // A range that starts at 1 still writes to out[0]. Half of x 1 plus half of the moved x 11
    // gives 6, while y stays 2 because both bones agree on it.
    source.producer(1, 2, out);
    EXPECT_EQ(out[0].x, 6.0f);
    EXPECT_EQ(out[0].y, 2.0f);
    EXPECT_EQ(out[0].nz, 1.0f);
    EXPECT_EQ(out[0].v, 0.75f);

    // The producer reads the draw again on each call, so the shorter palette is noticed. The draw
    // must therefore outlive the source made from it.
    draw.palette.pop_back();
    EXPECT_EQ(error_of([&] { source.producer(0, 1, out); }),
              "model replacement: bone 1 outside the palette");
}

}  // namespace
}  // namespace tovik

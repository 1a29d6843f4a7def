/*
 * Tests the two steps that put terrain together. transform_object_geometry moves a model and its
 * collision vertices by a basis and a position, and build_terrain_aggregate appends a piece to a
 * growing model and collision mesh. Merging shifts the piece's references by what the aggregate
 * already holds, so the piece keeps pointing at its own data. An object has to be transformed
 * before it is merged, as the decoded-file test does. Both functions change their arguments in
 * place and report trouble by throwing, which error_of turns into text.
 */
#include "terrain_aggregate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "col5_fixture.h"
#include "error_text.h"
#include "wxm_fixture.h"

namespace tovik {
namespace {

using test::error_of;

// Fields other than position and normal keep the defaults of WxmVertex.
WxmVertex vertex_at(float x, float y, float z, float nx = 0, float ny = 0, float nz = 1) {
    WxmVertex v;
    v.x = x, v.y = y, v.z = z;
    v.nx = nx, v.ny = ny, v.nz = nz;
    return v;
}

// A hand-made piece: `vertices` vertices on a line, one triangle fan over
// them, `textures` textures, `materials` two-pass materials and one mesh per
// material, one strip info and one colour patch.
WxmModel piece_of(std::uint32_t vertices, std::uint32_t textures, std::uint32_t materials,
                  float offset) {
    // `textures` must be above zero when `materials` is, because the material loop takes
    // remainders by it. `materials` should stay at or below `vertices` - 2, or the last meshes
    // would name triangles the fan does not have.
    WxmModel model;
    for (std::uint32_t i = 0; i < vertices; ++i)
        model.vertices.push_back(vertex_at(offset + float(i), -offset, float(i % 2)));
    // Yields `vertices` - 2 triangles, so 10 vertices give 24 indices. Writing i + 1 on the left
    // avoids a subtraction that would wrap for zero vertices.
    for (std::uint32_t i = 1; i + 1 < vertices; ++i)
        model.indices.insert(model.indices.end(), {0, i, i + 1});
    for (std::uint32_t t = 0; t < textures; ++t)
        model.textures.push_back("tex" + std::to_string(t));
    for (std::uint32_t m = 0; m < materials; ++m) {
        WxmMaterial material;
        material.texture = m % textures;
        // The second pass uses the next texture, wrapping at the end, so the passes generally
        // differ from each other and each needs its own renumbering. Only the second one carries
        // an alpha.
        material.passes = {{m % textures, 2, std::nullopt}, {(m + 1) % textures, 10, 0x44}};
        model.materials.push_back(material);
        // Mesh m draws triangle m: material m, first index 3 * m, three indices.
        model.meshes.push_back({m, 3 * m, 3, 0x77});
    }
    model.batch_count = 2;
    // First vertices of 1 here and 2 in the colour span, not 0, show that a merge adds to the
    // value and does not just replace it.
    model.strip_infos.push_back({1, vertices - 1, {}});
    model.colour_patches.push_back({9, {{100, 2, {1, 2}}}});
    // These match the vertices made above for two or more of them, as z alternates between 0 and
    // 1. The declared bounds are left alone, so a test can see that the merge fills them.
    model.bounds_min = {offset, -offset, 0};
    model.bounds_max = {offset + float(vertices - 1), -offset, 1};
    return model;
}

// Needs three vertices or more, since the triangle names 0, 1 and 2.
ColMesh collision_of(std::uint32_t vertices) {
    ColMesh mesh;
    for (std::uint32_t i = 0; i < vertices; ++i) mesh.vertices.push_back({float(i), 0, 0});
    mesh.triangles.push_back({0, 1, 2, 0x8000, 0.5f, 0x80});
    return mesh;
}

TEST(TerrainAggregate, EmptyAggregateTakesThePieceUnchanged) {
    WxmModel aggregate;
    ColMesh collision;
    const WxmModel piece = piece_of(10, 5, 3, 2.0f);
    build_terrain_aggregate(aggregate, collision, piece, collision_of(4));
    EXPECT_EQ(aggregate.vertices, piece.vertices);
    EXPECT_EQ(aggregate.indices, piece.indices);
    EXPECT_EQ(aggregate.materials, piece.materials);
    EXPECT_EQ(aggregate.meshes, piece.meshes);
    EXPECT_EQ(aggregate.strip_infos, piece.strip_infos);
    EXPECT_EQ(aggregate.colour_patches, piece.colour_patches);
    EXPECT_EQ(aggregate.bounds_min, piece.bounds_min);
    EXPECT_EQ(aggregate.bounds_max, piece.bounds_max);
    // The piece never set its declared bounds, so these values can only come from its real ones.
    EXPECT_EQ(aggregate.declared_min, piece.bounds_min);
    EXPECT_EQ(aggregate.declared_max, piece.bounds_max);
    EXPECT_EQ(collision.triangles, collision_of(4).triangles);
}

// The first piece leaves 10 vertices, 24 indices, 5 textures, 3 materials and 7 collision
// vertices. Those are the offsets expected on the second piece's references.
TEST(TerrainAggregate, SecondPieceIsRenumbered) {
    WxmModel aggregate;
    ColMesh collision;
    build_terrain_aggregate(aggregate, collision, piece_of(10, 5, 3, 0.0f), collision_of(7));
    const WxmModel second = piece_of(4, 3, 2, -20.0f);
    build_terrain_aggregate(aggregate, collision, second, collision_of(3));

    ASSERT_EQ(aggregate.vertices.size(), 14u);
    EXPECT_EQ(aggregate.vertices[10], second.vertices[0]);
    // A fan over 10 vertices has 8 triangles.
    const std::size_t first_indices = 3 * 8;
    ASSERT_EQ(aggregate.indices.size(), first_indices + second.indices.size());
    for (std::size_t i = 0; i < second.indices.size(); ++i)
        EXPECT_EQ(aggregate.indices[first_indices + i], second.indices[i] + 10) << i;
    // Textures are appended without a search for equal names, so "tex0" stands at both 0 and 5.
    // Sharing them would break the plain offset of 5 used below.
    ASSERT_EQ(aggregate.textures.size(), 8u);
    EXPECT_EQ(aggregate.textures[5], "tex0");
    ASSERT_EQ(aggregate.materials.size(), 5u);
    for (std::size_t m = 0; m < 2; ++m) {
        const WxmMaterial& merged = aggregate.materials[3 + m];
        EXPECT_EQ(merged.texture, second.materials[m].texture + 5);
        EXPECT_EQ(merged.passes[0].texture, second.materials[m].passes[0].texture + 5);
        EXPECT_EQ(merged.passes[1].texture, second.materials[m].passes[1].texture + 5);
        // The alpha is a plain value and not a reference, so it carries over without an offset.
        EXPECT_EQ(merged.passes[1].rq_alpha, second.materials[m].passes[1].rq_alpha);
    }
    ASSERT_EQ(aggregate.meshes.size(), 5u);
    // Mesh 1 of the second piece: material 1 + 3 = 4 and first index 3 + 24 = 27, while the index
    // count and the last field stay as they were.
    EXPECT_EQ(aggregate.meshes[4], (WxmMesh{1 + 3, 3 + std::uint32_t(first_indices), 3, 0x77}));
    EXPECT_EQ(aggregate.batch_count, 4u);
    EXPECT_EQ(aggregate.strip_infos[1].first_vertex, 1u + 10);
    EXPECT_EQ(aggregate.colour_patches[1].spans[0].first_vertex, 2u + 10);
    EXPECT_EQ(aggregate.colour_patches[1].spans[0].target, 100u);  // file offsets stay
    // Bounds grow on the sides the second piece reaches.
    EXPECT_EQ(aggregate.bounds_min, (std::array<float, 3>{-20, 0, 0}));
    // The first piece spans x 0 to 9 at y 0, the second x -20 to -17 at y 20. The minimum x and
    // the maximum y come from the second, the rest from the first.
    EXPECT_EQ(aggregate.bounds_max, (std::array<float, 3>{9, 20, 1}));
    EXPECT_EQ(aggregate.declared_min, aggregate.bounds_min);
    EXPECT_EQ(aggregate.declared_max, aggregate.bounds_max);
    ASSERT_EQ(collision.vertices.size(), 10u);
    // Collision vertices are numbered apart from the model's, so the shift is 7 here and not 10.
    EXPECT_EQ(collision.triangles[1], (ColMeshTriangle{7, 8, 9, 0x8000, 0.5f, 0x80}));
}

TEST(TerrainAggregate, PieceWithoutIndicesLeavesBounds) {
    WxmModel aggregate = piece_of(3, 1, 1, 0.0f);
    // Differs from the real bounds on purpose: a merge that touched the bounds would overwrite it.
    aggregate.declared_min = {-100, -100, -100};
    ColMesh collision;
    WxmModel piece = piece_of(3, 1, 1, 50.0f);
    piece.indices.clear();
    // The piece still has bounds around x = 50, but without indices it draws nothing, so they must
    // not widen the aggregate.
    build_terrain_aggregate(aggregate, collision, piece, ColMesh{});
    EXPECT_EQ(aggregate.bounds_max, (std::array<float, 3>{2, 0, 1}));
    EXPECT_EQ(aggregate.declared_min, (std::array<float, 3>{-100, -100, -100}));

    // An aggregate without indices takes a piece's bounds outright, even
    // when they lie inside its stale ones.
    WxmModel empty;
    empty.bounds_min = {-1000, -1000, -1000};
    build_terrain_aggregate(empty, collision, piece_of(3, 1, 1, 5.0f), ColMesh{});
    // Taking the smaller value on each side would have kept -1000 here.
    EXPECT_EQ(empty.bounds_min, (std::array<float, 3>{5, -5, 0}));
}

TEST(TerrainAggregate, LimitsLeaveTheAggregateUnchanged) {
    const std::string error = "Terrain aggregate exceeds supported limits";
    {
        WxmModel aggregate;
        aggregate.vertices.reserve(10'000'000);  // the passing merge below copies nothing
        // With three more vertices this makes 10,000,001, one above the limit.
        aggregate.vertices.resize(9'999'998);
        ColMesh collision;
        const WxmModel piece = piece_of(3, 1, 1, 0.0f);
        EXPECT_EQ(
            error_of([&] { build_terrain_aggregate(aggregate, collision, piece, ColMesh{}); }),
            error);
        EXPECT_EQ(aggregate.vertices.size(), 9'999'998u);
        // The limits have to be checked before anything is appended. A check made part way would
        // leave vertices behind without the indices and materials that belong to them.
        EXPECT_TRUE(aggregate.indices.empty());
        EXPECT_TRUE(aggregate.materials.empty());
        aggregate.vertices.pop_back();  // exactly 10,000,000 passes
        EXPECT_EQ(
            error_of([&] { build_terrain_aggregate(aggregate, collision, piece, ColMesh{}); }), "");
        EXPECT_EQ(aggregate.vertices.size(), 10'000'000u);
    }
    {
        WxmModel aggregate;
        // The piece's three indices would make 30,000,001, again one too many.
        aggregate.indices.resize(30'000'000 - 2);
        ColMesh collision;
        EXPECT_EQ(error_of([&] {
                      build_terrain_aggregate(aggregate, collision, piece_of(3, 1, 1, 0),
                                              ColMesh{});
                  }),
                  error);
        EXPECT_EQ(aggregate.indices.size(), 30'000'000u - 2);
    }
    {
        WxmModel aggregate;
        ColMesh collision;
        // The model piece below is empty, so only the collision side can cause this error:
        // 9,999,998 + 3 vertices.
        collision.vertices.resize(10'000'000 - 2);
        EXPECT_EQ(error_of([&] {
                      build_terrain_aggregate(aggregate, collision, WxmModel{}, collision_of(3));
                  }),
                  error);
        EXPECT_EQ(collision.vertices.size(), 10'000'000u - 2);
        EXPECT_TRUE(collision.triangles.empty());
    }
}

// The level's own model and collision file, read from fixture files, then a
// second copy of both placed by an object: the merged collision keeps
// pointing at each piece's own vertices.
TEST(TerrainAggregate, MergesDecodedFiles) {
    test::WxmModelDesc desc;
    test::WxmMeshDesc mesh;
    test::WxmStripDesc strip;
    strip.halves = {test::zigzag_batch(4), test::zigzag_batch(3, 1024)};
    mesh.strips.push_back(strip);
    desc.meshes.push_back(mesh);
    const WxmModel level = parse_wxm_model(test::write_wxm(desc).bytes);

    test::Col5Desc col;
    col.vertices = {{0, 0, 0, 1}, {4, 0, 0, 1}, {0, 4, 0, 1}};
    // One triangle over the three corners, listed in a single leaf that the only node points to.
    col.triangles = {{1.0f, {0, 1, 2}, 0, false, false}};
    col.surfaces = {{0x01}};
    col.leaves = {{{}, {}, {0}, std::nullopt}};
    col.nodes = {{{}, {}, {test::Col5ChildDesc{true, 0, std::nullopt}}}};
    test::fit_col5_bounds(col);
    const ColMesh level_collision = parse_wxm_collision(test::write_col5(col).bytes);

    WxmModel aggregate;
    ColMesh collision;
    build_terrain_aggregate(aggregate, collision, level, level_collision);

    // Works on copies, because the untouched level is what the merged result is compared with.
    WxmModel object = level;
    ColMesh object_collision = level_collision;
    PopulationObject placement;
    placement.basis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    placement.position = {100, 0, 0};
    // Only the collision vertices are passed in. The triangles hold vertex numbers, which a move
    // does not alter.
    transform_object_geometry(object, object_collision.vertices, placement);
    build_terrain_aggregate(aggregate, collision, object, object_collision);

    const std::size_t n = level.vertices.size();
    ASSERT_EQ(aggregate.vertices.size(), 2 * n);
    // Follows the merged indices rather than the vertex order. If the second half were not
    // renumbered, both lookups would find the same vertex and the distance would be 0 instead of
    // 100.
    for (std::size_t i = 0; i < level.indices.size(); ++i) {
        const WxmVertex& a = aggregate.vertices[aggregate.indices[i]];
        const WxmVertex& b = aggregate.vertices[aggregate.indices[level.indices.size() + i]];
        EXPECT_EQ(b.x, a.x + 100) << i;
        EXPECT_EQ(b.y, a.y) << i;
    }
    // Only the maximum moves: the first copy still holds the minimum x.
    EXPECT_EQ(aggregate.bounds_max[0], level.bounds_max[0] + 100);
    EXPECT_EQ(aggregate.bounds_min[0], level.bounds_min[0]);
    ASSERT_EQ(collision.triangles.size(), 2u);
    // The second triangle's v1 has to lead to the second copy of (4, 0, 0), now at x = 104.
    // Without renumbering it would find x = 4.
    EXPECT_EQ(collision.vertices[collision.triangles[1].v1], (std::array<float, 3>{104, 0, 0}));
}

// ---- Object geometry ---------------------------------------------------------------------

PopulationObject placed(const PopulationBasis& basis, PopulationVec3 position = {}) {
    PopulationObject object;
    object.basis = basis;
    object.position = position;
    return object;
}

WxmModel object_model() {
    WxmModel model;
    model.vertices = {vertex_at(1, 0, 0, 1, 0, 0), vertex_at(0, 2, 0, 0, 1, 0),
                      vertex_at(0, 0, 3, 0.6f, 0, 0.8f), vertex_at(-1, -1, -1, 0, 0, -1)};
    model.indices = {0, 1, 2};  // vertex 3 is not drawn: it stays out of the bounds
    // Material 0 keeps its default axis, which the tests below expect to be (0, 0, 1) with the
    // flag set.
    model.materials.resize(2);
    model.materials[1].axis = {0, 1, 0};
    return model;
}

TEST(ObjectGeometry, IdentityBasisMovesPositionsOnly) {
    WxmModel model = object_model();
    std::vector<std::array<float, 3>> collision{{1, 1, 1}};
    transform_object_geometry(model, collision, placed({1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3}));
    const WxmModel before = object_model();
    for (std::size_t i = 0; i < model.vertices.size(); ++i) {
        EXPECT_EQ(model.vertices[i].x, before.vertices[i].x + 1);
        EXPECT_EQ(model.vertices[i].y, before.vertices[i].y + 2);
        EXPECT_EQ(model.vertices[i].z, before.vertices[i].z + 3);
        EXPECT_EQ(model.vertices[i].nx, before.vertices[i].nx);
        EXPECT_EQ(model.vertices[i].nz, before.vertices[i].nz);
    }
    EXPECT_EQ(collision[0], (std::array<float, 3>{2, 3, 4}));
    EXPECT_EQ(model.materials[1].axis, (std::array<float, 3>{0, 1, 0}));
    EXPECT_EQ(model.materials[0].axis_flag, 1);
    // The drawn vertices move to (2, 2, 3), (1, 4, 3) and (1, 2, 6). Vertex 3 ends at (0, 1, 2)
    // and would pull the minimum down if it were counted.
    EXPECT_EQ(model.bounds_min, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(model.bounds_max, (std::array<float, 3>{2, 4, 6}));
    EXPECT_EQ(model.declared_min, model.bounds_min);
    EXPECT_EQ(model.declared_max, model.bounds_max);
}

TEST(ObjectGeometry, ScaledAndMirroredBases) {
    WxmModel scaled = object_model();
    std::vector<std::array<float, 3>> none;
    transform_object_geometry(scaled, none, placed({2, 0, 0, 0, 2, 0, 0, 0, 2}));
    EXPECT_EQ(scaled.vertices[1].y, 4);
    // Normals take the inverse transpose, which for a scale of 2 is a scale of one half, so 0.6
    // becomes 0.3.
    EXPECT_EQ(scaled.vertices[2].nx, 0.3f);
    EXPECT_EQ(scaled.vertices[2].nz, 0.4f);  // halved, not renormalised
    // The axis is transformed like a normal and is not brought back to unit length either. A basis
    // that is not orthonormal also clears the flag.
    EXPECT_EQ(scaled.materials[0].axis, (std::array<float, 3>{0, 0, 0.5f}));
    EXPECT_EQ(scaled.materials[0].axis_flag, 0);
    EXPECT_EQ(scaled.materials[1].axis_flag, 0);

    // Mirrored in x: orthonormal, so normals go through the basis itself,
    // but the flag still clears because the determinant is negative.
    WxmModel mirrored = object_model();
    transform_object_geometry(mirrored, none, placed({-1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(mirrored.vertices[0].nx, -1);
    EXPECT_EQ(mirrored.vertices[2].nx, -0.6f);
    EXPECT_EQ(mirrored.materials[0].axis, (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(mirrored.materials[0].axis_flag, 0);

    // A rotation about z keeps the flags set only where they were set.
    WxmModel rotated = object_model();
    // Starts at 0 to show that a pure rotation keeps a flag but does not turn one on.
    rotated.materials[1].axis_flag = 0;
    transform_object_geometry(rotated, none, placed({0, 1, 0, -1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(rotated.vertices[0].nx, 0);
    EXPECT_EQ(rotated.vertices[0].ny, 1);
    EXPECT_EQ(rotated.materials[0].axis_flag, 1);
    EXPECT_EQ(rotated.materials[1].axis_flag, 0);
    // Vectors multiply the basis from the left, so each row is the image of one axis: (0, 1, 0)
    // picks the second row, (-1, 0, 0).
    EXPECT_EQ(rotated.materials[1].axis, (std::array<float, 3>{-1, 0, 0}));
}

// Runs a Python script with the first python3 on the PATH that imports
// numpy and returns the numbers it prints; empty when none can.
std::vector<double> numpy_output(const std::string& script) {
    const auto dir = std::filesystem::temp_directory_path();
    // The random number keeps test runs that share the temporary directory from overwriting each
    // other's files.
    const std::string stem = "tovik_numpy_" + std::to_string(std::random_device{}());
    const auto script_path = dir / (stem + ".py");
    const auto out_path = dir / (stem + ".txt");
    // The unnamed stream closes at the end of this statement, so the script is completely written
    // before Python reads it.
    std::ofstream(script_path) << script;
    std::vector<double> numbers;
    const char* path = std::getenv("PATH");
    // Building a string from a null pointer is undefined, so a missing PATH becomes an empty one
    // and the loop finds nothing.
    std::stringstream dirs(path != nullptr ? path : "");
    for (std::string entry; std::getline(dirs, entry, ':');) {
        const auto python = std::filesystem::path(entry) / "python3";
        std::error_code ec;
        if (entry.empty() || !std::filesystem::exists(python, ec)) continue;
        const std::string command = "\"" + python.string() + "\" \"" + script_path.string() +
                                    "\" > \"" + out_path.string() + "\" 2>/dev/null";
        // A failing script, for example when numpy cannot be imported, moves on to the next entry.
        // The next run truncates the output file, so no numbers are left over from the failed one.
        if (std::system(command.c_str()) != 0) continue;
        std::ifstream in(out_path);
        for (double value; in >> value;) numbers.push_back(value);
        break;
    }
    // Errors are ignored here: the output file does not exist when no interpreter was run.
    std::error_code ec;
    std::filesystem::remove(script_path, ec);
    std::filesystem::remove(out_path, ec);
    return numbers;
}

// numpy's double-precision inverse transpose is the peer for the normals of
// a skewed basis; without python3 and numpy the comparison cannot run.
TEST(ObjectGeometry, NormalsMatchNumpyInverseTranspose) {
    const std::vector<PopulationBasis> bases{
        {2, 0, 0, 0, 2, 0, 0, 0, 2},
        {1.5f, 0.2f, -0.3f, 0.1f, 0.8f, 0.4f, -0.2f, 0.3f, 2.1f},
        {0.01f, 3, 0, -2, 0.5f, 1, 0.25f, 0, -4}};
    const WxmModel base = object_model();
    std::ostringstream script;
    // Nine significant digits are enough to tell any two floats apart, so the script works on the
    // same bases and normals as the code under test.
    script.precision(9);
    script << "import numpy as np\n";
    for (const PopulationBasis& b : bases) {
        script << "B = np.array([";
        for (float v : b) script << double(v) << ",";
        script << "], dtype=np.float64).reshape(3, 3)\nN = np.linalg.inv(B).T\n";
        for (const WxmVertex& v : base.vertices) {
            // The star and tolist() print three plain numbers separated by spaces. The stream
            // reading them back would stop at the first bracket.
            script << "print(*(np.array([" << double(v.nx) << "," << double(v.ny) << ","
                   << double(v.nz) << "]) @ N).tolist())\n";
        }
    }
    const std::vector<double> expected = numpy_output(script.str());
    // Three bases with four normals of three components make 36 numbers. Any other count means
    // that there is nothing complete to compare with.
    if (expected.size() != bases.size() * base.vertices.size() * 3) {
        GTEST_SKIP() << "no python3 on the PATH can import numpy";
    }

    // Runs on across all bases, so these loops must keep the order in which the script printed.
    std::size_t k = 0;
    for (const PopulationBasis& b : bases) {
        WxmModel model = object_model();
        std::vector<std::array<float, 3>> none;
        transform_object_geometry(model, none, placed(b));
        for (const WxmVertex& v : model.vertices) {
            for (const float got : {v.nx, v.ny, v.nz}) {
                const double want = expected[k++];
                // The tolerance is absolute up to 1 and relative above it: 4e-6 for a wanted 0.3,
                // 8e-6 for a wanted 2. A purely relative one would be too strict near zero.
                EXPECT_NEAR(got, want, 4e-6 * std::max(1.0, std::fabs(want))) << k;
            }
        }
        // None of the three bases is orthonormal, so the flag clears on both materials.
        for (const WxmMaterial& material : model.materials) EXPECT_EQ(material.axis_flag, 0);
    }
}

TEST(ObjectGeometry, Errors) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const PopulationBasis identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    struct Case {
        const char* name;
        PopulationObject object;
        std::string error;
        // Marks cases where the error comes too late for the input to be intact. For these only
        // the error text is checked.
        bool changes;  // fails after the model started changing
        WxmModel model = object_model();
    };
    WxmModel far = object_model();
    // Times 4 this is 1.2e39, beyond the largest float of about 3.4e38. Vertex 3 is not drawn, so
    // the case also shows that undrawn vertices are checked.
    far.vertices[3].x = 3e38f;
    const std::vector<Case> cases{
        {"nan basis", placed({1, 0, 0, 0, nan, 0, 0, 0, 1}), "Nonfinite object basis", false},
        {"infinite position", placed(identity, {0, inf, 0}), "Nonfinite object position", false},
        {"equal rows", placed({1, 2, 3, 1, 2, 3, 0, 0, 1}), "Singular object basis is unsupported",
         false},
        {"tiny", placed({1e-3f, 0, 0, 0, 1e-3f, 0, 0, 0, 1e-3f}),
         "Singular object basis is unsupported", false},
        {"huge", placed({1e20f, 0, 0, 0, 1e20f, 0, 0, 0, 1e20f}),
         "Singular object basis is unsupported", false},
        {"overflow", placed({4, 0, 0, 0, 1, 0, 0, 0, 1}), "Nonfinite transformed object geometry",
         true, far},
    };
    for (const Case& c : cases) {
        WxmModel model = c.model;
        std::vector<std::array<float, 3>> collision{{1, 2, 3}};
        EXPECT_EQ(error_of([&] { transform_object_geometry(model, collision, c.object); }), c.error)
            << c.name;
        // A bad basis or position has to be found before the first write, so both the model and
        // the collision vertices must still hold their old values.
        if (!c.changes) {
            EXPECT_EQ(model.vertices, object_model().vertices) << c.name;
            EXPECT_EQ(collision[0], (std::array<float, 3>{1, 2, 3})) << c.name;
        }
    }
    WxmModel bad_index = object_model();
    // The model has four vertices, so 4 is the first index out of range.
    bad_index.indices.push_back(4);
    std::vector<std::array<float, 3>> none;
    EXPECT_EQ(error_of([&] { transform_object_geometry(bad_index, none, placed(identity)); }),
              "Object mesh index out of range");

    // No indices: the bounds become zero.
    WxmModel undrawn = object_model();
    undrawn.indices.clear();
    transform_object_geometry(undrawn, none, placed(identity, {5, 5, 5}));
    // The vertices did move by 5, but no index reaches them, so the bounds do not follow.
    EXPECT_EQ(undrawn.bounds_max, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(undrawn.declared_min, (std::array<float, 3>{0, 0, 0}));
}

}  // namespace
}  // namespace tovik

/*
 * Each seeded grid is simplified, written to a binary file together with its levels, and judged by
 * a Python script whose returned text is empty on success. The file carries no tags, so the order
 * and width of the writes are its whole format: a change to them must be made in the script as
 * well. The mesh comes first, then the levels, then the min_reduction option.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "mesh_fixture.h"
#include "mesh_simplifier.h"
#include "python_reference.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"

namespace mesh_simplifier_reference_test {
namespace {

using namespace tovik::mods;
using tovik::test::grid_mesh;
using tovik::test::TriangleMesh;

void put(std::ofstream& out, const void* data, std::size_t size) {
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void put_u32(std::ofstream& out, std::size_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    put(out, &v, 4);
}

// Random relief grids, with and without a seam, some with holes punched by
// dropping random triangles: the Python model checks each level by brute
// force (indices, seams, outline, no degenerate or folded-over triangle,
// counts, errors).
TEST(MeshSimplifierReference, RandomMeshesPassTheBruteForceChecks) {
    constexpr SimplifyOptions options{0.25f, 512, 0.1f, 6};
    struct Case {
        std::uint32_t columns, rows, seed;
        float relief;
        std::uint32_t seam;
        std::uint32_t holes;
    };
    const Case cases[] = {
        {40, 40, 11, 0.0f, 0xFFFFFFFFu, 0}, {48, 36, 12, 0.4f, 20, 0}, {64, 64, 13, 1.5f, 0xFFFFFFFFu, 30},
        {56, 50, 14, 0.8f, 9, 12},          {70, 30, 15, 3.0f, 35, 5},
    };
    tovik::test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        TriangleMesh mesh = grid_mesh(c.columns, c.rows, c.seed, c.relief, c.seam);
        std::mt19937 random(c.seed);
        // The modulus uses the current size, which shrinks with each erase: 64 x 64 cells start at
        // 8192 triangles and 30 holes leave 8162. Positions are untouched, so vertex indices stay
        // valid.
        for (std::uint32_t h = 0; h < c.holes; ++h)
            mesh.triangles.erase(mesh.triangles.begin() + random() % mesh.triangles.size());
        const auto levels = simplify_mesh(mesh.positions, mesh.triangles, options);
        ASSERT_FALSE(levels.empty());
        const auto path = dir.path() / ("mesh" + std::to_string(c.seed) + ".bin");
        {
            // The block ends the stream's life, which flushes and closes the file before the
            // script opens it.
            std::ofstream out(path, std::ios::binary);
            put_u32(out, mesh.positions.size());
            put(out, mesh.positions.data(), mesh.positions.size() * 12);
            put_u32(out, mesh.triangles.size());
            put(out, mesh.triangles.data(), mesh.triangles.size() * 12);
            put_u32(out, levels.size());
            for (const SimplifiedLevel& level : levels) {
                put_u32(out, level.triangles.size());
                put(out, &level.error, 4);
                put(out, level.triangles.data(), level.triangles.size() * 12);
            }
            put(out, &options.min_reduction, 4);
        }
        const std::string failure =
            tovik::test::run_python_reference(TOVIK_SIMPLIFIER_REFERENCE_SCRIPT, "\"" + path.string() + "\"");
        // Only a text that starts with this prefix counts as a missing interpreter. The skip
        // returns from the test, so later cases do not run either.
        if (failure.rfind("no python3", 0) == 0) GTEST_SKIP() << failure;
        EXPECT_EQ(failure, "");
    }
}

}  // namespace
}  // namespace mesh_simplifier_reference_test

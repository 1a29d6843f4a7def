/*
 * Writes a small collision world to a dump file and has a separate Python reader turn it back into
 * text, so the binary layout is checked by code other than the writer's. col_of() builds the
 * geometry bytes, write_collision_dump() writes them out, and read_text() fetches the reader's
 * result for comparison.
 */
#include "level_surveys.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "col5_fixture.h"
#include "python_reference.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"

namespace collision_dump_test {
namespace {

using namespace tovik;
using namespace tovik::play;

// One leaf over the given triangles, all with the normal scale `coefficient`.
std::vector<std::uint8_t> col_of(std::vector<std::array<float, 4>> vertices,
                                 std::vector<std::array<std::uint16_t, 3>> triangles,
                                 float coefficient) {
    std::vector<tovik::test::Col5TriangleDesc> described;
    for (const auto& t : triangles) described.push_back({coefficient, t});
    return tovik::test::write_col5(tovik::test::one_leaf_col5(std::move(vertices), std::move(described)))
        .bytes;
}

// A file that cannot be opened gives an empty string, which then fails the comparison.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A ground of two triangles, a crate moved 10 along x and a piece beyond the
// dump's reach: the reader finds the ground's and the crate's triangles with
// their resources and all three names.
TEST(CollisionDump, AReaderOfTheLayoutFindsTheLevelsTrianglesAndResources) {
    SoloCollisionWorld world;
    world.add_geometry(col_of({{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 2, 0, 1}, {2, 2, 0, 1}},
                              {{0, 1, 2}, {1, 3, 2}}, 0.5f),
                       "ground.col", std::nullopt);
    // The translation sits in the last row of the matrix, elements 12 to 14, so the crate's vertex
    // (0, 0, 1) is expected at (10, 0, 1).
    world.add_geometry(col_of({{0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}}, {{0, 1, 2}}, 1.0f),
                       "crate.col",
                       CollisionTransform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1});
    world.add_geometry(
        col_of({{200000, 0, 0, 1}, {200001, 0, 0, 1}, {200000, 1, 0, 1}}, {{0, 1, 2}}, 1.0f),
        "far.col", std::nullopt);

    tovik::test::TempDir dir;
    const std::filesystem::path dump = dir.path() / "level.dump";
    std::ostringstream out;
    write_collision_dump(world, dump, out);
    EXPECT_EQ(out.str(), "Collision dump: 3 triangles, 3 resources\n");
    // Each triangle takes 52 bytes, 156 in total, which leaves no room for the resource names in
    // this file.
    EXPECT_EQ(std::filesystem::file_size(dump), 3u * 52u);

    const std::filesystem::path read = dir.path() / "read.txt";
    ASSERT_EQ(tovik::test::run_python_reference(TOVIK_COLLISION_DUMP_READER,
                                                "\"" + dump.string() + "\" \"" + read.string() + "\""),
              "");
    // The last three numbers are the cross product of two edges times the coefficient: (2, 0, 0) x
    // (0, 2, 0) is (0, 0, 4), and times 0.5 gives 2. The second triangle's y is 0 * -2 - 0, which
    // is why it reads -0.
    EXPECT_EQ(read_text(read),
              "ground.col: 0 0 0, 2 0 0, 0 2 0 | 0 0 2\n"
              "ground.col: 2 0 0, 2 2 0, 0 2 0 | 0 -0 2\n"
              "crate.col: 10 0 1, 11 0 1, 10 1 1 | 0 0 1\n"
              "resources 3\n");
}

}  // namespace
}  // namespace collision_dump_test

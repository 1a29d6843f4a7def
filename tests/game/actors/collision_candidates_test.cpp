/*
 * Checks how expanded collision triangles become a batch of face candidates and how a contact or a
 * remembered source leads back to its triangle. A query fills two parallel lists, candidates and
 * sources, and each candidate carries the index of its source, so the mapping holds only while the
 * lists keep equal length and order. The failure tests start from a valid triangle or batch, spoil
 * one thing, and compare the text of the error, with an empty text meaning that the call was
 * accepted. The last test builds a one-triangle geometry, places it in a world, and reads the same
 * triangle again after its owner has moved.
 */
#include "collision_candidates.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "col5_fixture.h"
#include "error_text.h"
#include "solo_collision_world.h"

namespace tovik::collision_candidates_test {

using test::error_of;

// Gives a triangle that a query accepts: points have w 1, the normal has w 0, and both identities
// are up to the caller, who must pass nonzero ones. The triangle index is fixed at 4, so it can be
// told apart from the identities in the expected sources.
ExpandedCollisionTriangle triangle(std::uint64_t geometry, std::uint64_t owner) {
    ExpandedCollisionTriangle t;
    t.vertices = {{{1, 2, 3, 1}, {4, 5, 6, 1}, {7, 8, 9, 1}}};
    t.normal = {0, 0, 1, 0};
    t.surface[0] = 0x82;
    t.source = {geometry, 4, owner};
    return t;
}

TEST(CollisionCandidateBatch, BuildsCandidatesAndSources) {
    CollisionCandidateBatch batch;
    std::vector<ExpandedCollisionTriangle> run = {triangle(1, 1), triangle(3, 9)};
    // A normal unlike the helper's shows that candidate 1 was built from the second triangle.
    run[1].normal = {0, -1, 0, 0};
    CollisionCandidateBatch::xyz_query(run, batch);
    ASSERT_EQ(batch.candidates.size(), 2u);
    // The expected candidate has three components per point and normal, so w is dropped once
    // checked. The 0x82 comes from surface[0], and the 1 after it is the source index, equal to
    // the candidate's own position.
    const FaceCandidate expected{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {0, -1, 0}, 0x82, 1, 0};
    EXPECT_EQ(batch.candidates[1], expected);
    EXPECT_EQ(batch.sources[1], (CollisionTriangleSource{3, 4, 9}));
    EXPECT_EQ(CollisionCandidateBatch::contact_source(batch, {1}),
              (CollisionTriangleSource{3, 4, 9}));

    // An empty run must still clear the batch, or the two candidates of the earlier query would
    // survive into this one.
    CollisionCandidateBatch::xyz_query({}, batch);
    EXPECT_TRUE(batch.candidates.empty());
    EXPECT_TRUE(batch.sources.empty());
}

TEST(CollisionCandidateBatch, RefusesBadTriangles) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const std::string homogeneous = "XYZ collision query requires homogeneous points and vectors";
    const std::string nonfinite = "Nonfinite world collision candidate";
    const std::string identity = "World collision candidate lacks object or geometry identity";
    // Each case spoils one field of an otherwise valid triangle. The NaN in a vertex's w expects
    // the homogeneous error and not the nonfinite one, which fixes w as the check that comes
    // first.
    struct Case {
        const char* name;
        std::function<void(ExpandedCollisionTriangle&)> mutate;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"normal w 1", [](auto& t) { t.normal[3] = 1; }, homogeneous},
        {"vertex w 0", [](auto& t) { t.vertices[2][3] = 0; }, homogeneous},
        {"vertex w NaN", [](auto& t) { t.vertices[0][3] = kNaN; }, homogeneous},
        {"infinite x", [](auto& t) { t.vertices[0][0] = kInf; }, nonfinite},
        {"NaN normal", [](auto& t) { t.normal[1] = kNaN; }, nonfinite},
        {"object 0", [](auto& t) { t.source.owner = 0; }, identity},
        {"geometry 0", [](auto& t) { t.source.geometry = 0; }, identity},
        {"subnormal is not checked here",
         [](auto& t) { t.vertices[1][1] = std::numeric_limits<float>::denorm_min(); }, ""},
    };
    for (const Case& c : cases) {
        // The spoiled triangle goes second, so a failed query has already added one candidate,
        // while an accepted one ends with two.
        std::vector<ExpandedCollisionTriangle> run = {triangle(1, 1), triangle(2, 2)};
        c.mutate(run[1]);
        CollisionCandidateBatch batch;
        EXPECT_EQ(error_of([&] { CollisionCandidateBatch::xyz_query(run, batch); }), c.error)
            << c.name;
        // What came before the failure stays.
        EXPECT_EQ(batch.candidates.size(), c.error.empty() ? 2u : 1u) << c.name;
    }
}

TEST(CollisionCandidateBatch, BoundedExtent) {
    // One triangle more than the largest accepted run, which is 1000000.
    std::vector<ExpandedCollisionTriangle> run(1000001, triangle(1, 1));
    CollisionCandidateBatch batch;
    // Two candidates are put in first so that a refusal that cleared the batch would show up as a
    // size of 0.
    CollisionCandidateBatch::xyz_query(std::span(run).first(2), batch);
    EXPECT_EQ(error_of([&] { CollisionCandidateBatch::xyz_query(run, batch); }),
              "Collision candidate batch exceeds bounded extent");
    EXPECT_EQ(batch.candidates.size(), 2u);  // refused before the batch was cleared
    // A run of exactly the limit passes, and its last source index is 999999 because indices count
    // from zero.
    CollisionCandidateBatch::xyz_query(std::span(run).first(1000000), batch);
    EXPECT_EQ(batch.sources.size(), 1000000u);
    EXPECT_EQ(batch.candidates.back().source_index, 999999u);
}

TEST(CollisionCandidateBatch, ContactSourceChecksTheMapping) {
    CollisionCandidateBatch batch;
    std::vector<ExpandedCollisionTriangle> run = {triangle(1, 1), triangle(2, 2)};
    CollisionCandidateBatch::xyz_query(run, batch);
    const std::string foreign = "Collision contact does not belong to this candidate batch";
    const std::string lost = "Collision source mapping was changed or lost";
    struct Case {
        const char* name;
        std::function<void(CollisionCandidateBatch&)> mutate;
        std::uint32_t contact;
        std::string error;
    };
    // Contact 2 is the first index outside a batch of two. With the lists apart, contact 0 is
    // still inside both, yet it is refused, so the lengths must be compared as well as the index.
    // A contact in range is then refused if its candidate names another position or its source has
    // a zero identity.
    const std::vector<Case> cases = {
        {"past the end", [](auto&) {}, 2, foreign},
        {"lists apart", [](auto& b) { b.sources.pop_back(); }, 0, foreign},
        {"renumbered", [](auto& b) { b.candidates[1].source_index = 0; }, 1, lost},
        {"lost object", [](auto& b) { b.sources[0].owner = 0; }, 0, lost},
        {"lost geometry", [](auto& b) { b.sources[1].geometry = 0; }, 1, lost},
        {"intact", [](auto&) {}, 1, ""},
    };
    for (const Case& c : cases) {
        // Mutating a copy keeps one case's damage out of the next.
        CollisionCandidateBatch copy = batch;
        c.mutate(copy);
        EXPECT_EQ(error_of([&] { CollisionCandidateBatch::contact_source(copy, {c.contact}); }),
                  c.error)
            << c.name;
    }
}

TEST(CollisionSourceRefresh, ReadsTheTriangleAtItsOwnersTransform) {
    test::Col5Desc desc;
    desc.vertices = {{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 2, 0, 1}};
    desc.triangles = {{0.5f, {0, 1, 2}, 0, false, true}};
    desc.surfaces = {{0x03, 0, 'F', '_', 'X'}};
    desc.leaves = {{{}, {}, {0}, std::nullopt}};
    desc.nodes = {{{}, {}, {test::Col5ChildDesc{true, 0, std::nullopt}}}};
    test::fit_col5_bounds(desc);

    SoloCollisionWorld world;
    // The matrix is stored by columns, so elements 12 to 14 are the translation, here 3 along z.
    world.add_geometry(test::write_col5(desc).bytes, "lift",
                       ColumnMatrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1});
    SoloCollisionWorld::ExpandScratch scratch;
    const ExpandedCollisionTriangle before = world.expand({{0, 0, 0}, {9, 9, 9}}, scratch, 0)[0];
    // While the transform is unchanged, reading the triangle again from its source must give the
    // same result as the expansion.
    EXPECT_EQ(world.refresh(before.source), before);
    // The normal is not unit length: the edges (2,0,0) and (0,2,0) cross to (0,0,4), and 4 times
    // the 0.5 given with the triangle is 2. Its w of 0 keeps the translation out of it.
    EXPECT_EQ(before.normal, (std::array<float, 4>{0, 0, 2, 0}));
    EXPECT_EQ(before.second_flag, 1);

    world.set_transform(1, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 3, 1});
    // The old source is used with the new transform, so local vertex (2,0,0) moves by (5,0,3) to
    // (7,0,3).
    const ExpandedCollisionTriangle after = world.refresh(before.source);
    EXPECT_EQ(after.vertices[1], (std::array<float, 4>{7, 0, 3, 1}));

    // The owner transform is asked for under the object identity.
    std::vector<std::uint64_t> asked;
    // Answering with no transform is allowed: the triangle then comes back in its local
    // coordinates, with vertex 1 at (2,0,0). Object 42 differs from geometry 1, so a mix-up of the
    // two identities would show in the list.
    const CollisionOwnerResolver owner = [&](std::uint64_t object) {
        asked.push_back(object);
        return std::optional<ColumnMatrix4>();
    };
    const ExpandedCollisionTriangle local =
        refresh_collision_source_triangle({1, 0, 42}, world.bytes_resolver(), owner);
    EXPECT_EQ(asked, (std::vector<std::uint64_t>{42}));
    EXPECT_EQ(local.vertices[1], (std::array<float, 4>{2, 0, 0, 1}));

    const std::string refused =
        "Collision source refresh requires retained identities and live resolvers";
    // Either identity being zero is enough for a refusal, and so is either resolver being empty.
    EXPECT_EQ(error_of([&] { world.refresh({5, 0, 0}); }), refused);
    EXPECT_EQ(error_of([&] { world.refresh({0, 0, 5}); }), refused);
    EXPECT_EQ(error_of([&] { refresh_collision_source_triangle({1, 0, 1}, {}, owner); }), refused);
    EXPECT_EQ(error_of([&] {
                  refresh_collision_source_triangle({1, 0, 1}, world.bytes_resolver(), {});
              }),
              refused);
    // The geometry holds a single triangle, so index 1 is the first one out of range.
    EXPECT_EQ(error_of([&] {
                  world.refresh({1, 1, 1});
              }),
              "Collision expansion table/index extent unsupported");
}

}  // namespace tovik::collision_candidates_test

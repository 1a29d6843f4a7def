/*
 * Checks the query that moves a sphere along a motion and finds the first triangle it meets. Most
 * cases drop a sphere onto a level face and compare the shortened motion, the contact point, the
 * normal and the contact type (1 plane, 2 edge, 3 vertex). Helpers build faces and falling
 * spheres, so each case changes just the values it is about. The edge and vertex cases also call
 * edge_vertex_query directly, and the last test covers the input checks and their messages.
 */
#include "face_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::face_query_cases_test {

using test::error_of;

QueryFace face(const FaceVector& a, const FaceVector& b, const FaceVector& c,
               const FaceVector& normal, std::uint32_t source = 1, std::uint8_t flags = 0) {
    QueryFace q;
    q.a = a;
    q.b = b;
    q.c = c;
    q.normal = normal;
    q.source = source;
    q.flags = flags;
    return q;
}

// The floor z = 0 over |x|, |y| <= 10, facing up.
QueryFace floor_face(float z = 0.0f, std::uint32_t source = 1) {
    // The corners run counter-clockwise seen from above, so their cross product points up and
    // agrees with the stored normal, as the query's validation requires.
    return face({-10, -10, z}, {10, -10, z}, {0, 10, z}, {0, 0, 1}, source);
}

// A sphere that moves straight down by `drop`; a negative drop moves it up. The limits are wide
// enough that they do not decide these cases.
FaceQuery falling(const FaceVector& start, float drop, float radius = 1.0f) {
    FaceQuery q;
    q.start = start;
    q.motion = {0, 0, -drop};
    q.radius = radius;
    q.behind_limit = 0.0f;
    q.approach_limit = -1.0f;
    q.second_approach_limit = -1.0f;
    q.reach_limit = 100.0f;
    return q;
}

void expect_near3(const FaceVector& got, const FaceVector& want, const char* what) {
    // Compares with a tolerance, since contact positions come from square roots and divisions.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " " << i;
}

TEST(FaceQueryCases, PlaneContacts) {
    {
        std::vector<QueryFace> faces{floor_face()};
        // The centre starts at 2 with radius 1, so it may fall 1 before it touches z = 0. The
        // result is that shortened motion, not the 3 asked for.
        const FaceContact c = face_query(falling({0, 0, 2}, 3), faces, false);
        EXPECT_EQ(c.kind, 1u);
        EXPECT_EQ(c.contact_type, 1u);
        expect_near3(c.motion, {0, 0, -1}, "motion");
        expect_near3(c.point, {0, 0, 0}, "point");
        EXPECT_EQ(c.normal, (FaceVector{0, 0, 1}));
    }
    {
        // The nearer of two stacked faces wins in either order.
        for (const bool near_first : {false, true}) {
            std::vector<QueryFace> faces{floor_face(0.0f, 1), floor_face(0.5f, 2)};
            if (near_first) std::swap(faces[0], faces[1]);
            // The face at 0.5 stops the centre at 1.5, a fall of 1.5 from 3; the lower face would
            // have allowed 2.
            const FaceContact c = face_query(falling({0, 0, 3}, 4), faces, false);
            EXPECT_EQ(c.source, 2u) << near_first;
            expect_near3(c.motion, {0, 0, -1.5f}, "stacked");
        }
    }
    {
        // A zero motion finds nothing.
        std::vector<QueryFace> faces{floor_face()};
        // The sphere already touches the floor here, with its centre at 1 and radius 1, but
        // without motion that is no contact.
        const FaceContact c = face_query(falling({0, 0, 1}, 0), faces, false);
        EXPECT_EQ(c.kind, 0u);
        EXPECT_EQ(c.found, 0);
    }
    {
        // Met from behind, a two-sided face turns round in the caller's array.
        std::vector<QueryFace> faces{floor_face()};
        // Bit 0x02 makes the face two-sided.
        faces[0].flags = 0x02;
        FaceQuery q = falling({0, 0, -2}, -3);
        const FaceContact c = face_query(q, faces, false);
        // The flip stays in the array after the call, so reusing these faces would start from the
        // turned normal. Comparing -0 with 0 succeeds, so the signs of the first two zeros are not
        // really checked.
        EXPECT_EQ(faces[0].normal, (FaceVector{-0.0f, -0.0f, -1}));
        EXPECT_EQ(c.kind, 1u);
        expect_near3(c.motion, {0, 0, 1}, "behind");
    }
    {
        // Flags: faces lacking a required bit or carrying an excluded one are skipped.
        std::vector<QueryFace> faces{floor_face(0, 1), floor_face(0, 2), floor_face(0, 3)};
        faces[1].flags = 0x80;
        faces[2].flags = 0x82;
        FaceQuery q = falling({0, 0, 2}, 3);
        q.required_flags = 0x02;
        // The flags are 0x00, 0x80 and 0x82, and only the third has bit 0x02. Skipped faces still
        // count as visited, hence 3 visited and 2 skipped.
        const FaceContact c = face_query(q, faces, false);
        EXPECT_EQ(c.faces_visited, 3u);
        EXPECT_EQ(c.faces_skipped, 2u);
        EXPECT_EQ(c.source, 3u);
        q.required_flags = 0;
        // Now the second and third are dropped for carrying 0x80, which gives the same count for
        // the opposite reason.
        q.excluded_flags = 0x80;
        EXPECT_EQ(face_query(q, faces, false).faces_skipped, 2u);
    }
}

TEST(FaceQueryCases, EdgesVerticesAndIncomplete) {
    const QueryFace corner = face({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}, 5);
    {
        // Outside the triangle without edge tests: incomplete, and the query stops.
        std::vector<QueryFace> faces{corner, floor_face(-1.0f, 9)};
        // The plane is met at x = -0.5, left of the triangle's edge on x = 0. The last argument is
        // false, so the edge is not tried, and the floor below is never visited.
        const FaceContact c = face_query(falling({-0.5f, 0.5f, 2}, 4), faces, false);
        EXPECT_EQ(c.kind, 2u);
        EXPECT_EQ(c.incomplete, 1);
        EXPECT_EQ(c.face_index, 0u);
        EXPECT_EQ(c.faces_visited, 1u);
    }
    struct Case {
        const char* what;
        FaceVector start;
        std::uint32_t type;
        FaceVector point, normal;
        float drop_to;  // z of the centre at contact
    };
    const float h = std::sqrt(0.5f);
    // At the edge the centre is 0.5 away sideways, so contact comes at height sqrt(1 - 0.25),
    // about 0.866. At the vertex it is 0.5 away in both x and y, which gives sqrt(1 - 0.5), about
    // 0.707. With radius 1 the normal is simply the centre minus the contact point.
    const std::vector<Case> cases = {
        {"edge", {-0.5f, 0.5f, 2}, 2, {0, 0.5f, 0}, {-0.5f, 0, std::sqrt(0.75f)},
         std::sqrt(0.75f)},
        {"vertex", {-0.5f, -0.5f, 2}, 3, {0, 0, 0}, {-0.5f, -0.5f, h}, h},
    };
    for (const Case& c : cases) {
        std::vector<QueryFace> faces{corner};
        const FaceContact r = face_query(falling(c.start, 3), faces, true);
        EXPECT_EQ(r.kind, 1u) << c.what;
        EXPECT_EQ(r.contact_type, c.type) << c.what;
        EXPECT_EQ(r.source, 5u) << c.what;
        expect_near3(r.point, c.point, c.what);
        expect_near3(r.normal, c.normal, c.what);
        // The motion is the contact height minus the start height of 2, about -1.134 for the edge.
        EXPECT_NEAR(r.motion[2], c.drop_to - 2.0f, 1e-5f) << c.what;

        FaceContact record;
        // The record's motion goes in as the limit for the search, so it has to be set before the
        // call.
        record.motion = {0, 0, -3};
        FaceQuery q = falling(c.start, 3);
        EXPECT_TRUE(edge_vertex_query(q, record, corner)) << c.what;
        EXPECT_EQ(record.contact_type, c.type) << c.what;
        FaceContact far;
        // The centre would stop at 1.5, still above both contact heights.
        far.motion = {0, 0, -0.5f};  // stops short: no contact, record kept
        EXPECT_FALSE(edge_vertex_query(q, far, corner)) << c.what;
        EXPECT_EQ(far.kind, 0u) << c.what;
        EXPECT_EQ(far.motion, (FaceVector{0, 0, -0.5f})) << c.what;
    }
    FaceContact record;
    FaceQuery q = falling({0, 0, 1}, 1, -1.0f);
    EXPECT_EQ(error_of([&] { edge_vertex_query(q, record, corner); }),
              "Negative edge/vertex query radius");
    q.radius = 1.0f;
    // The bad number sits in the record, not in the query, so the check has to cover both inputs.
    record.motion[1] = NAN;
    EXPECT_EQ(error_of([&] { edge_vertex_query(q, record, corner); }),
              "Nonfinite face-query arithmetic");
}

TEST(FaceQueryCases, Validation) {
    // Leans the normal from z towards x while the triangle stays flat, so the angle is exactly the
    // mismatch between normal and plane.
    const auto tilted = [](float degrees) {
        const float r = degrees * 3.14159265f / 180.0f;
        return face({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {std::sin(r), 0, std::cos(r)}, 3);
    };
    struct Case {
        const char* what;
        QueryFace face;
        std::string error;
    };
    QueryFace transformed = tilted(30.0f);
    transformed.transformed = 1;
    QueryFace nan_vertex = floor_face();
    // Spoils a single coordinate of an otherwise valid floor.
    nan_vertex.b[1] = NAN;
    const std::vector<Case> cases = {
        {"half a degree", tilted(0.5f), ""},
        {"one degree", tilted(1.0f),
         "Face-query normal does not match triangle plane (source 3, flags 0, |cos| 0.99984771, "
         "area2 1, normal2 1, vertices [0,0,0] [1,0,0] [0,1,0], normal [0.0174524058,0,0.99984771])"},
        {"transformed", transformed, ""},
        {"zero normal", face({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, 7, 2),
         "Face-query normal must be nonzero (source 7, flags 2, transformed 0, vertices "
         "[0,0,0] [1,0,0] [0,1,0], normal [0,0,0])"},
        {"zero normal, no area", face({1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}), ""},
        {"degenerate", face({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 1}),
         "Degenerate face-query triangle"},
        {"nan", nan_vertex, "Nonfinite face-query arithmetic"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { face_query_update(c.face); }), c.error) << c.what;
        // The query validates every face before testing any.
        std::vector<QueryFace> faces{floor_face(), c.face};
        EXPECT_EQ(error_of([&] { face_query(falling({0, 0, 2}, 3), faces, false); }), c.error)
            << c.what;
    }
    std::vector<QueryFace> faces{floor_face()};
    EXPECT_EQ(error_of([&] { face_query(falling({0, 0, 2}, 3, -0.5f), faces, false); }),
              "Negative face-query radius");
    FaceQuery q = falling({0, 0, 2}, 3);
    // An infinite limit is refused like any other nonfinite input, so "no limit" has to be given
    // as a large finite number.
    q.reach_limit = INFINITY;
    EXPECT_EQ(error_of([&] { face_query(q, faces, false); }), "Nonfinite face-query arithmetic");
}

}  // namespace tovik::face_query_cases_test

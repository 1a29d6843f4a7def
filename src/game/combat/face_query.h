#pragma once
// Face queries: a sphere swept along a motion against a list of triangles,
// reporting the first contact with a face's plane inside the triangle or,
// when asked, with an edge or a vertex. Every intermediate value must be
// finite ("Nonfinite face-query arithmetic"), and faces are validated before
// any test.

#include <array>
#include <cstdint>
#include <span>

namespace tovik {

using FaceVector = std::array<float, 3>;

struct QueryFace {
    FaceVector a{}, b{}, c{};
    FaceVector normal{};
    std::uint8_t flags = 0;  // 0x02: two-sided
    std::array<std::uint8_t, 3> pad{};
    std::uint32_t source = 0;
    std::uint8_t transformed = 0;
    std::array<std::uint8_t, 3> pad2{};
};
static_assert(sizeof(QueryFace) == 60);

struct FaceQuery {
    FaceVector start{};
    FaceVector motion{};
    float radius = 0.0f;
    float behind_limit = 0.0f;
    float approach_limit = 0.0f;
    float second_approach_limit = 0.0f;
    float reach_limit = 0.0f;
    std::uint8_t required = 0;
    std::uint8_t excluded = 0;
};

struct FaceContact {
    std::uint32_t kind = 0;  // 0 none, 1 contact, 2 incomplete
    FaceVector motion{};
    FaceVector normal{};
    FaceVector point{};
    std::uint32_t source = 0;
    std::uint32_t contact_type = 0;  // 1 face, 2 edge, 3 vertex
    std::uint8_t found = 0;
    std::uint64_t face_index = 0;
    std::uint8_t incomplete = 0;
    std::uint64_t faces_visited = 0;
    std::uint64_t faces_skipped = 0;
    std::uint64_t faces_tested = 0;
};

// Two-sided faces met from behind have their stored normal turned round.
FaceContact face_query(const FaceQuery& query, std::span<QueryFace> faces, bool edge_tests);

// Refuses a face whose normal is zero or does not match its triangle.
void face_query_update(const QueryFace& face);

// The edge and vertex test of one face against the record's motion; the
// record is replaced only when a contact was found.
bool edge_vertex_query(const FaceQuery& query, FaceContact& contact, const QueryFace& face);

}  // namespace tovik

#pragma once
// Sweeps a sphere along a motion against a list of triangles ("faces") and
// reports the first contact: with a face's plane inside the triangle or, when
// asked, with an edge or a vertex. The camera's sweeps and the actor physics'
// probes use it.
//
// The arithmetic is strict: a value that is not finite fails instead of
// letting a NaN slide a camera or an actor through a wall, and every face is
// validated before any test, its normal required to agree with its triangle.
//
// Error texts (std::runtime_error):
//   "Nonfinite face-query arithmetic"
//   "Negative face-query radius"
//   "Negative edge/vertex query radius"
//   "Degenerate face-query triangle"
//   "Undefined edge/vertex contact normal"
//   "Face-query normal must be nonzero (source S, flags F, transformed T, vertices [..] [..] [..],
//   normal [..])" "Face-query normal does not match triangle plane (source S, flags F, |cos| C,
//   area2 A, normal2 N, vertices ..., normal [..])"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace tovik {

using FaceVector = std::array<float, 3>;

inline constexpr std::uint8_t kTwoSidedFace = 0x02;  // flags bit 1

struct QueryFace {
    FaceVector a{};
    FaceVector b{};
    FaceVector c{};
    FaceVector normal{};
    std::uint8_t flags = 0;
    std::uint32_t source = 0;  // the caller's identifier of the face
    std::uint8_t transformed = 0;
};

struct FaceQuery {
    FaceVector start{};
    FaceVector motion{};
    float radius = 0;
    float behind_limit = 0;
    float approach_limit = 0;
    float second_approach_limit = 0;
    float reach_limit = 0;
    std::uint8_t required_flags = 0;
    std::uint8_t excluded_flags = 0;
};

struct FaceContact {
    std::uint32_t kind = 0;  // 0 none, 1 contact, 2 incomplete (an edge test was needed)
    FaceVector motion{};     // up to the first contact
    FaceVector normal{};
    FaceVector point{};
    std::uint32_t source = 0;
    std::uint32_t contact_type = 0;  // 1 face, 2 edge, 3 vertex
    std::uint8_t found = 0;
    std::uint64_t face_index = 0;  // the face that made the result incomplete
    std::uint8_t incomplete = 0;
    std::uint64_t faces_visited = 0;
    std::uint64_t faces_skipped = 0;  // by the flag masks
    std::uint64_t faces_tested = 0;   // whose bounds overlapped
};

// The box of a sphere's whole path (from `start` along `motion`, widened by
// its radius): a query tests only the faces whose own box meets it. Nothing
// where a step of it is not finite (there the query fails).
struct FaceBox {
    FaceVector low{};
    FaceVector high{};
};
std::optional<FaceBox> face_query_bounds(const FaceVector& start, const FaceVector& motion,
                                         float radius);

// Whether a triangle whose coordinates on one axis are a, b and c meets the
// box on that axis. Values, not std::min's references, so the compiler keeps
// them in registers.
inline bool face_box_meets_axis(const FaceBox& box, int axis, float a, float b, float c) {
    const auto lower = [](float x, float y) { return y < x ? y : x; };
    const auto upper = [](float x, float y) { return x < y ? y : x; };
    return upper(upper(a, b), c) >= box.low[axis] && lower(lower(a, b), c) <= box.high[axis];
}

// A two-sided face met from behind has its stored normal negated in `faces`.
FaceContact face_query(const FaceQuery& query, std::span<QueryFace> faces, bool edge_tests);

// Validates one face.
void face_query_update(const QueryFace& face);

// Tests the motion of `contact` against the edges and vertices of one face;
// on a contact `contact` is replaced and true returned.
bool edge_vertex_query(const FaceQuery& query, FaceContact& contact, const QueryFace& face);

}  // namespace tovik

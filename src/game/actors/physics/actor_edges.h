#pragma once
// Flagged ledge and ladder edges around an actor. The level's COL data marks
// each triangle edge with a flag byte; the gathering reads the candidates'
// triangles again, keeps the flagged edges of upward-facing triangles once
// each, and the clearance probe tests the space around a plain ledge.
//
// All edge routines share one arithmetic check: a NaN or an infinity raises
// "Actor edge detection: nonfinite arithmetic", a subnormal value becomes a
// zero of its sign. Dot products and lengths use x, y and z only; z is up.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "collision_candidates.h"

namespace tovik {

using EdgeVector = std::array<float, 4>;

struct ActorEdge {
    EdgeVector start{};
    EdgeVector end{};
    EdgeVector opposite{};
    std::uint8_t edge_kind = 0;  // the COL flag byte of the edge
    float length = 0.0f;
    EdgeVector direction{};  // unit x, y, z; w is end.w - start.w
    std::uint32_t triangle = 0;
    std::uint32_t edge_number = 0;  // the edge runs from vertex e to vertex (e + 1) mod 3
    std::uint64_t geometry = 0;
    std::uint64_t owner = 0;
    std::array<std::uint16_t, 2> vertex_pair{};
    bool operator==(const ActorEdge&) const = default;
};

// The checked vector family the edge routines work with.
namespace edge_math {
float checked(float v);
float add(float a, float b);
float sub(float a, float b);
float mul(float a, float b);
float div(float a, float b);
float root(float v);
EdgeVector add(const EdgeVector& a, const EdgeVector& b);
EdgeVector sub(const EdgeVector& a, const EdgeVector& b);
EdgeVector negate(const EdgeVector& a);
EdgeVector scale(const EdgeVector& a, float s);
float dot(const EdgeVector& a, const EdgeVector& b);
EdgeVector cross(const EdgeVector& a, const EdgeVector& b);
EdgeVector normalize(const EdgeVector& a);
// (t b + a) - t a per component.
EdgeVector lerp(const EdgeVector& a, const EdgeVector& b, float t);
void check(const EdgeVector& a);
}  // namespace edge_math

// Candidates in batch order, within a triangle edges 2, 1, 0; an edge two
// flagged triangles of one placed geometry share is kept once.
std::vector<ActorEdge> gather_actor_edges(const CollisionCandidateBatch& batch,
                                          const CollisionBytesResolver& geometry,
                                          const CollisionOwnerResolver& owner);

// Clearance bits around a plain ledge edge from seven segment probes:
// 0x01 ground just outside and within 2 below (also sets 0x02 and 0x04),
// 0x02 ground within 2.5 below, 0x04 ground within 7.5 below, 0x08 an
// obstacle 2 above the ledge line, 0x10 a face 2 below it. Water faces never
// count; two-sided candidates may be turned round in the list.
std::uint32_t edge_clearance_probe(const EdgeVector& anchor, const EdgeVector& outward,
                                   const EdgeVector& direction,
                                   std::span<FaceCandidate> candidates);

}  // namespace tovik

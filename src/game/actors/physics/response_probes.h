#pragma once
// The fixed questions the physical response asks of the collision world:
// where a segment first hits the candidate triangles, where the floor is below
// a point and where the water surface lies between two points. Every float
// operand and result must be zero or normal ("Response probe: unsupported
// nonfinite/subnormal arithmetic"); nothing is flushed.

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "collision_candidates.h"

namespace tovik {

using ProbeVector = std::array<float, 4>;

struct FaceSegmentHit {
    std::array<float, 3> normal{};
    ProbeVector point{};
    std::uint64_t candidate = 0;
    std::uint8_t hit = 0;
    ProbeVector remaining{};
};

struct FloorProbeResult {
    std::array<float, 3> contact_normal{};
    std::array<float, 3> surface_normal{};
    ProbeVector point{};
    CollisionTriangleSource source;
    std::uint8_t found = 0;
};

struct WaterProbeResult {
    ExpandedCollisionTriangle surface;
    float surface_z = 0.0f;
    std::uint8_t found = 0;
};

// All three must be set for the floor and water probes.
struct ProbeCollectionHost {
    std::function<CollisionCandidateBatch*()> candidate_batch;
    CollisionBytesResolver geometry_bytes;
    CollisionOwnerResolver geometry_matrix;
};

// The nearest hit of the segment on the run's candidates whose flags hold
// every required bit and no excluded one. Two-sided candidates seen from
// behind have their normal turned round in the run.
FaceSegmentHit probe_face_segment(const ProbeVector& start, const ProbeVector& vector,
                                  std::span<FaceCandidate> run, std::uint8_t required,
                                  std::uint8_t excluded);

// Modes 0..2 cast a ray 15.5 down, ignoring water; mode 3 and up sweep a
// sphere of radius 0.1 down the same way.
FloorProbeResult floor_probe(const ProbeVector& point, std::uint8_t mode,
                             const ProbeCollectionHost& host);
// The sphere sweep with radius 1.
FloorProbeResult floor_reprobe(const ProbeVector& point, const ProbeCollectionHost& host);
WaterProbeResult water_probe(const ProbeVector& from, const ProbeVector& to,
                             const ProbeCollectionHost& host);

// factor x vector + point while the gate is above 0, else the point.
ProbeVector advance_probe_point(const ProbeVector& point, const ProbeVector& vector, float factor,
                                float gate);

}  // namespace tovik

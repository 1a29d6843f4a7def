#pragma once
// Whether there is a surface just above the actor: above its probe point (A)
// or above a point fixed to its edge root (B), within a reach of a few feet.
// Actions ask by setting a request byte; the physical frame answers once a
// frame and consumes the requests.

#include <array>
#include <functional>
#include <optional>
#include <span>

#include "actor_root_attachments.h"
#include "collision_candidates.h"
#include "face_query.h"
#include "physical_state.h"

namespace tovik {

struct ActorAuxiliaryProbeHost {
    std::function<float()> reach;
    std::function<std::optional<std::span<FaceCandidate>>()> candidates;
    std::function<RootParentTransform()> edge_root_frame;
    std::function<std::array<float, 3>(const FaceContact&)> contact_vector;
};

struct ActorAuxiliaryProbeResult {
    FaceContact probe_a;
    std::uint8_t probe_a_present = 0;
    FaceContact probe_b;
    std::uint8_t probe_b_present = 0;
    Float4 probe_b_point{};
    float probe_b_reference = 0.0f;
};

ActorAuxiliaryProbeResult run_auxiliary_probes(ActorAuxiliaryRequests& requests,
                                               const Float4& point_a, float reference_a,
                                               const ActorAuxiliaryProbeHost& host);
// A small sphere swept `reach` feet straight up from the point.
FaceContact auxiliary_probe(const Float4& point, const ActorAuxiliaryProbeHost& host);
bool probe_within_reach(const FaceContact& result, float reference,
                        const ActorAuxiliaryProbeHost& host);

}  // namespace tovik

#pragma once
// Edge detection: which ledge and ladder edges near an actor can start an
// action. Gathered edges are grouped into continuous ledges, typed against
// the actor, scored for each of nine edge-request slots and the winners
// published into the actor's preset state with the hang frame at the edge;
// in ladder mode the ladder edges around the ladder frame are summarized.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "actor_edges.h"

namespace tovik {

struct ActorEdgePresetSlot {
    std::uint8_t enabled = 0;  // the latch was set this frame
    std::uint8_t held = 0;     // the latch's value
    std::uint8_t published = 0;
    ActorEdge edge;  // start .. owner and vertex_pair of the winner
    std::uint32_t flags = 0;
    float facing = 0.0f;
    EdgeVector orientation{};  // hang frame quaternion (x, y, z, w)
    EdgeVector anchor{};
};

struct ActorEdgeLadderSummary {
    // Unset (no ladder found): the lowest and the highest float.
    float ladder_high_z = -3.4028235e38f;
    float ladder_low_z = 3.4028235e38f;
    float ladder_top_z = 0.0f;
    std::uint8_t ladder_near_top = 0;
    std::uint8_t ladder_at_top = 0;
    std::uint8_t ladder_step = 0;
    std::uint8_t ladder_top_found = 0;
    std::uint8_t ladder_level = 0;
    std::uint8_t ladder_hand_a = 0;
    std::uint8_t ladder_hand_b = 0;
    std::uint8_t ladder_hand_none = 0;
    std::uint8_t ladder_bottom_found = 0;
    std::uint8_t ladder_marked = 0;
};

struct ActorEdgePresetState {
    std::array<ActorEdgePresetSlot, 9> slots{};
    ActorEdgeLadderSummary ladder;
    EdgeVector slot6_direction{};  // rewritten only when slot 6 is published
};

struct ActorEdgeDetectionInput {
    std::int32_t action_state = 0;    // slots are scored at 0; 9 runs the ladder-top tests
    std::uint32_t control_flags = 0;  // 0x200 ladder mode, 0x2 score in any action state
    std::uint8_t restricted = 0;
    std::uint8_t ladder_blocked = 0;
    float ladder_gate = 0.0f;
    EdgeVector velocity{};
    EdgeVector position{};
    EdgeVector facing{};
    float edge_weight = 0.0f;
    float ladder_weight = 0.0f;
    std::array<float, 8> edge_pose{};  // quaternion, then translation
    std::array<float, 8> ladder_pose{};
    float ladder_top_z = 0.0f;
};

// One row per slot of the constant kinds table.
struct EdgeRequestKind {
    std::uint32_t bit = 0;
    std::uint32_t required = 0;
    std::uint32_t forbidden = 0;
    std::uint32_t clearance_required = 0;
    std::uint32_t clearance_forbidden = 0;
    float height_min = 0.0f, height_max = 0.0f;
    float distance_min = 0.0f, distance_max = 0.0f;
    float facing_min = 0.0f, facing_max = 0.0f;
    std::uint8_t flip = 0;
    std::uint8_t allow_restricted = 0;
};

extern const std::array<EdgeRequestKind, 9> kEdgeRequestKinds;

struct EdgeWorkSlot {
    std::uint8_t enabled = 0;
    std::uint8_t found = 0;
    ActorEdge edge;
    std::uint32_t flags = 0;
    EdgeVector outward{};
    EdgeVector closest{};
    EdgeVector anchor{};
    float best_height = -3.4028235e38f;
    float facing = 0.0f;
};

struct EdgeCandidate {
    std::uint32_t flags = 0;
    EdgeVector to_actor{};
    EdgeVector closest{};
    EdgeVector anchor{};
    EdgeVector facing{};
    float height = 0.0f;
    std::uint8_t restricted = 0;
    std::uint8_t plain = 0;
};

// The clearance of one edge, probed at most once for each value of `flip`.
using EdgeClearanceCache = std::array<std::optional<std::uint32_t>, 2>;

struct ActorEdgeDetection {
    std::vector<ActorEdge> edges;
    std::vector<std::vector<std::uint64_t>> groups;
    std::array<EdgeWorkSlot, 9> work{};
    std::array<ActorEdgePresetSlot, 9> slots{};
    ActorEdgeLadderSummary ladder;
};

// Horizontal unit normal of the edge pointing from its triangle's third
// vertex across the edge.
EdgeVector edge_outward_normal(const ActorEdge& edge);

std::vector<std::vector<std::uint64_t>> group_actor_edges(const std::vector<ActorEdge>& edges);

void score_edge_slot(const EdgeRequestKind& kind, EdgeWorkSlot& work, EdgeClearanceCache& cache,
                     const ActorEdge& edge, const EdgeCandidate& candidate,
                     std::span<FaceCandidate> candidates);

void publish_edge_slot(ActorEdgePresetSlot& slot, const EdgeWorkSlot& work,
                       const std::vector<std::vector<std::uint64_t>>& groups,
                       const std::vector<ActorEdge>& edges);

// The batch's candidates are replaced by the working copy the clearance
// probes used (two-sided normals may be turned); nothing changes on failure.
ActorEdgeDetection detect_actor_edges(const ActorEdgePresetState& state,
                                      const ActorEdgeDetectionInput& input,
                                      CollisionCandidateBatch& batch,
                                      const CollisionBytesResolver& geometry,
                                      const CollisionOwnerResolver& owner);

// Copies the detection's slots and summary into the state, and slot 6's edge
// direction when slot 6 is published.
void apply_edge_detection(ActorEdgePresetState& state, const ActorEdgeDetection& detection);

}  // namespace tovik

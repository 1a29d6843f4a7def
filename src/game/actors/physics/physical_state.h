#pragma once
// Each actor's physical state and the small operations on it that never touch
// the level: the motion prediction (a Verlet step with launch velocities and
// an acceleration bound of 900), the re-initialization from the floor root,
// the per-frame advance of the mode history, the end-of-frame bookkeeping and
// the water-surface rules. Every value is checked to be zero or normal;
// subnormal values are errors, not flushed.

#include <array>
#include <cstdint>
#include <functional>

#include "actor_root_attachments.h"
#include "edge_detection.h"
#include "response_probes.h"
#include "support_history.h"

namespace tovik {

inline constexpr float kNoHeight = -3.4028235e38f;

struct ActorPhysicalPrediction {
    Float4 position{0, 0, 0, 1};
    Float4 previous_position{0, 0, 0, 1};
    Float4 velocity{};
    Float4 acceleration{};
    Float4 force{};
    Float4 launch_velocity{};
    float mass = 75.0f;
    float inverse_mass = 1.0f / 75.0f;
    float previous_elapsed = 0.0f;
    bool operator==(const ActorPhysicalPrediction&) const = default;
};

struct ActorPhysicalPredictionOutput : ActorPhysicalPrediction {
    std::uint8_t launched = 0;
    std::uint8_t acceleration_clamped = 0;
};

// The first eleven fields of the state.
struct ActorPhysicalModeBlock {
    std::uint32_t previous_mode = 0;
    std::uint32_t previous_mode_bits = 1;
    std::uint32_t mode = 0;
    std::uint32_t mode_bits = 1;
    std::uint32_t requested_mode = 0;
    std::uint32_t requested_mode_bits = 1;
    std::uint32_t previous_movement_flags = 0;
    std::uint32_t movement_flags = 0;
    std::uint32_t requested_movement_flags = 0;
    float body_radius = 0.0f;
    float body_radius_limit = 0.0f;
};

struct ActorFloorContact {
    Float4 point{};
    Float4 normal{};
};

struct ActorFloorFilterBlock {
    float previous_floor = 0.0f;
    float floor = 0.0f;
    float floor_speed = 0.0f;
    float floor_target = 0.0f;
    float floor_rate = 0.0f;
    float ease_start = 0.0f;
    float ease_start_slope = 0.0f;
    float ease_end = 0.0f;
    float ease_end_slope = 0.0f;
    float ease_duration = 0.0f;
    float ease_inverse_duration = 0.0f;
    float ease_remaining = 0.0f;
    float last_contact_height = 0.0f;
};

// What the physical response works on, copied from and back into the state
// around it.
struct ActorResponseView {
    float support_height = 0.0f;
    float water_height = kNoHeight;
    std::uint8_t floor_seen = 0;
    Float4 probe_offset{};
    std::uint8_t reset_copy = 0;
    std::uint8_t body_query_enabled = 1;
    std::uint8_t response_level = 0;
    std::uint32_t mode_copy = 0;
    std::uint32_t movement_flags_copy = 0;
    Float4 position_copy{};
    Float4 previous_position_copy{};
    float body_radius_copy = 0.0f;
    float height_scale = 1.0f;
    float vertical_offset = 0.0f;
    ActorFloorContact contact_a;
    float contact_a_tag = 0.0f;
    ActorFloorContact contact_b;
    float contact_b_tag = 0.0f;
    std::uint8_t free = 0;
    std::uint8_t standing = 0;
    std::uint8_t keep_contacts = 0;
    float height_above_floor = 0.0f;
    float blocked_fraction = 0.0f;
    std::uint8_t motion_blocked = 0;
    ActorFloorFilterBlock floor_filter;
    std::uint8_t auxiliary_answer_b_copy = 0;
    Float4 velocity_copy{};
    Float4 acceleration_copy{};
    Float4 force_copy{};
    Float4 contact_normal_copy{};
    Float4 ground_normal{};
    std::uint8_t dynamic = 0;
    std::uint8_t landing = 0;
    float floor_deviation = 0.0f;
    float mass_copy = 0.0f;
    WaterProbeResult water_probe;
};

struct ActorAuxiliaryRequests {
    std::uint8_t request_a = 0;
    std::uint8_t answer_a = 0;
    std::uint8_t request_b = 0;
    std::uint8_t answer_b = 0;
};

struct ActorPhysicalFrameState : ActorPhysicalModeBlock {
    ActorPhysicalPrediction prediction;
    Float4 contact_normal{};
    std::uint8_t position_valid = 0;
    std::uint8_t reset_requested = 1;
    ActorResponseView response;
    ActorSupportHistory support_history;
    ActorAuxiliaryRequests auxiliary_requests;
    Float4 floor_plane{};
    std::uint64_t floor_geometry = 0;
    // The last frame's floor query: whether it found a floor, and the
    // triangle it stood on (kept from the last frame that found one).
    std::uint8_t floor_found = 0;
    CollisionTriangleSource floor_source{};
    ActorEdgePresetState edge_preset;
};

// A new actor's state: at rest, to be initialized from its root by its first
// frame.
ActorPhysicalFrameState make_actor_physical_state(float body_radius, std::uint8_t response_level,
                                                  bool dynamic);

struct ActorPhysicalInitHost {
    std::function<std::uint64_t()> root_handle;
    std::function<RootParentTransform(std::uint64_t)> root_frame;
    std::function<Float4()> local_point;
    std::function<RootParentTransform(std::uint64_t)> root_placement;
};

ActorPhysicalPredictionOutput predict_actor_motion(const ActorPhysicalPrediction& prediction,
                                                   float elapsed);
void initialize_actor_physics(ActorPhysicalFrameState& state, const ActorPhysicalInitHost& host);
// At rest at the target: position and previous position there, no motion.
ActorPhysicalPrediction place_actor_prediction(const ActorPhysicalPrediction& prediction,
                                               const Float4& target);
ActorPhysicalModeBlock advance_actor_physical_state(const ActorPhysicalFrameState& state,
                                                    float elapsed);
void finish_actor_physical_frame(ActorPhysicalPrediction& prediction, Float4& contact_normal,
                                 std::uint8_t& position_valid, std::uint8_t& reset_requested,
                                 float elapsed);
// Modes 0, 5, 9, 10, 11 and 12.
bool mode_takes_physical_response(std::uint32_t mode);
// The height when there is one and the water triangle is flatter than 0.974.
float water_surface_height(float height, float none, float normal_z);

struct WaterSurfaceState {
    float surface = kNoHeight;
    std::uint8_t has_surface = 0;
    std::uint8_t surface_changed = 0;
    std::uint8_t surface_lost = 0;
};

WaterSurfaceState classify_water_surface(float previous_surface, float height, float none,
                                         float normal_z);

}  // namespace tovik

/*
 * Declares the data and the calls for moving one actor's body through a frame of physics.
 * Run_actor_physical_response takes the actor's mutable view, the frame's input and a set of host
 * callbacks, and gathers what each stage produced in one result. Later stages read that growing
 * result: the position and floor filter functions take it as a const argument, so the setup has to
 * be stored in it first. Engine data such as root frames, node positions and collision geometry
 * comes in through the callbacks. Floor_response and plane_height take neither view nor host and
 * work from plain values.
 */
#pragma once
// The physical response: where an actor whose movement mode takes it really
// ends up this frame. The setup works out where the body wants to go and
// which roots carry it, the body query slides it through the level, the
// position stage turns the motion made into reference points, gravity is
// added, water and floor are probed, the floor response pulls the body
// towards resting 0.2 above the floor with a spring, the floor filter eases
// the floor height over steps, the floor root is placed, and the finishing
// step keeps or stops the body's motion.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "body_query.h"
#include "movement_schedule.h"
#include "physical_state.h"
#include "response_placement.h"
#include "response_probes.h"

namespace tovik {

// Scale rate, scale and clearance each come in a flagged and an ordinary version: 15, 0.75 and
// 0.75 against 0.35, 1 and 1.55. The clearance pair lists the ordinary value first, unlike the
// other two, so name the fields when filling this in.
struct ActorPhysicalTuning {
    // Half a unit upwards, since gravity points along negative z.
    Float4 probe_offset{0.0f, 0.0f, 0.5f, 0.0f};
    float flagged_scale_rate = 15.0f;
    float flagged_scale = 0.75f;
    float scale_rate = 0.35f;
    float scale = 1.0f;
    float clearance = 1.55f;
    float flagged_clearance = 0.75f;
};

inline constexpr Float4 kActorGravity{0.0f, 0.0f, -32.18504f, 0.0f};

struct ActorPhysicalResponseInput {
    Float4 support_displacement{};
    Float4 support_velocity{};
    float elapsed = 0.0f;
    // Passed in beside elapsed, not derived here, so the caller must keep the two in step: 0.05
    // goes with 20, and a displacement of 0.1 then means a velocity of 2. Both start at 0.
    float inverse_elapsed = 0.0f;
    Float4 gravity = kActorGravity;
    ActorPhysicalTuning tuning;
};

// Calling an empty std::function throws std::bad_function_call, so a callback must be bound before
// any path that calls it runs.
struct ActorPhysicalResponseHost {
    // Setup (1..6).
    std::function<bool()> floor_root_bound;
    std::function<float(ActorRoot)> root_weight;
    std::function<float()> floor_root_uprightness;
    std::function<Float4()> animation_position;
    std::function<float()> floor_root_height;
    std::function<ActorMovementScheduleResult(const Float4&)> movement_schedule;
    // Position (7..12).
    std::function<RootParentTransform()> floor_root_frame;
    std::function<Float4()> floor_root_position;
    std::function<Float4()> body_anchor;
    std::function<Float4()> floor_root_motion;
    std::function<Float4()> stored_offset;
    std::function<void(const Float4&)> store_point;
    // Blend and the edge and ladder branch (13..19).
    std::function<float(ActorRoot)> blend_root_weight;
    std::function<Float4(int node)> node_position;
    std::function<RootParentTransform()> edge_root_frame;
    // A separate slot with the same signature as edge_root_frame; binding one does not bind the
    // other.
    std::function<RootParentTransform()> edge_root_frame_again;
    std::function<bool()> edge_root_bound;
    std::function<Float4()> edge_root_position;
    std::function<void(const Float4&)> set_edge_root_position;
    // Probe collection (20..22).
    std::function<CollisionCandidateBatch*()> candidate_batch;
    CollisionBytesResolver geometry_bytes;
    CollisionOwnerResolver geometry_matrix;
    // Required (23..28).
    std::function<ActorBodyQueryResult(const ActorBodyQueryInput&, bool)> body_query;
    // The result arrives by reference, so a host that needs it after the call should copy it.
    std::function<void(const ActorBodyQueryResult&)> deliver_body_query;
    std::function<void()> after_water_probe;
    std::function<Float4()> floor_root_rotation;
    std::function<Float4()> animation_position_direct;
    // Hands its outcome back through the mutable state argument, as it returns nothing.
    std::function<void(ActorResponsePlacementState&, const ActorResponsePlacementInput&)>
        place_response;
};

struct ActorResponseSetup {
    float previous_support_height = 0.0f;
    float offset_used = 0.0f;
    Float4 previous_position{};
    Float4 predicted_point{};
    Float4 desired_position{};
    Float4 probe_target{};
    ActorFloorContact contact_a, contact_b;
    float contact_a_tag = 0.0f, contact_b_tag = 0.0f;
    // This and the flags below are bytes holding 0 or 1, starting at 0.
    std::uint8_t was_free = 0;
    std::uint8_t body_query_runs = 0;
    std::uint8_t hanging = 0;
    std::uint8_t hanging_with_floor = 0;
    std::uint8_t floor_check = 0;
    Float4 motion{};
    Float4 body_motion{};
    Float4 motion_correction{};
    ActorMovementScheduleResult schedule;
    Float4 planned_motion{};
};

struct ActorResponsePosition {
    Float4 body_point{};
    Float4 reference_point{};
    Float4 probe_point{};
    Float4 root_offset{};
    Float4 stored_point{};
};

// Matches the first four points of ActorResponsePosition but in another order, reference before
// body, and has no stored point. Copy by name, because copying by position would swap the two.
struct ActorHangingCandidates {
    Float4 reference{}, body{}, probe{}, offset{};
};

struct ActorFloorFilterResult {
    // Starts at -1, which no real duration can be, so an unset value differs from an ease of zero
    // length.
    float ease_duration = -1.0f;
    Float4 local_offset{};
    Float4 floor_point{};
};

struct ActorFloorResponseInput {
    float floor_weight = 0.0f, edge_weight = 0.0f, ladder_weight = 0.0f;
    std::uint8_t floor_check = 0;
    std::uint32_t movement_flags = 0;
    std::uint8_t dynamic = 0;
    std::uint8_t keep_contacts = 0;
    float reference_height = 0.0f;
    float velocity_z = 0.0f;
    float support_velocity_z = 0.0f;
    float gravity_z = 0.0f;
    float mass = 0.0f;
    float contact_height = 0.0f;
    float contact_normal_z = 0.0f;
    std::uint8_t has_contact = 0;
};

// The first six fields mirror the leading arguments of floor_response, in the same order; the last
// two flags have no incoming counterpart.
struct ActorFloorResponseResult {
    Float4 force{};
    std::uint8_t free = 0;
    std::uint8_t standing = 0;
    std::uint8_t floor_seen = 0;
    float height_above_floor = 0.0f;
    float deviation = 0.0f;
    std::uint8_t in_floor_band = 0;
    std::uint8_t spring_applied = 0;
};

struct ActorPhysicalResponseResult {
    ActorResponseSetup setup;
    // Empty when no body query result was recorded, so test it before reading; the same goes for
    // the other optionals. The two floor probes are plain values and exist even if no probe filled
    // them.
    std::optional<ActorBodyQueryResult> body;
    std::optional<ActorResponsePosition> position;
    FloorProbeResult floor_probe;
    FloorProbeResult second_floor_probe;
    std::optional<ActorFloorResponseResult> floor_response;
    std::optional<ActorFloorFilterResult> floor_filter;
};

// The floor contact handed to the floor filter.
struct ActorFloorFilterContact {
    Float4 point{};
    // Forms a plane with point, the pair plane_height takes. A normal of (0.6, 0, 0.8) through (0,
    // 0, 1) gives z = 1 - 0.6 * 4 / 0.8 = -2 at x = 4, y = 0.
    Float4 normal{};
    bool found = false;
};

ActorResponseSetup response_setup(ActorResponseView& view, const ActorPhysicalResponseInput& input,
                                  float elapsed, const ActorPhysicalTuning& tuning,
                                  const ActorPhysicalResponseHost& host);
// Body motion and hit are arguments of their own, so a position can be worked out even when
// result.body is empty.
ActorResponsePosition response_position(ActorResponseView& view,
                                        const ActorPhysicalResponseResult& result,
                                        const ActorPhysicalResponseInput& input,
                                        const Float4& body_motion, bool hit,
                                        const ActorPhysicalResponseHost& host);
ActorHangingCandidates response_position_hanging(ActorResponseView& view,
                                                 const ActorPhysicalResponseResult& result,
                                                 const ActorPhysicalResponseInput& input,
                                                 const Float4& body_offset, bool hit,
                                                 const ActorPhysicalResponseHost& host);
ActorFloorFilterResult floor_filter(ActorResponseView& view,
                                    const ActorPhysicalResponseResult& result,
                                    const ActorResponsePosition& position,
                                    const ActorPhysicalResponseInput& input,
                                    const ActorFloorFilterContact& contact, bool free_now,
                                    float elapsed, float inverse_elapsed,
                                    const ActorPhysicalResponseHost& host);
// The plane's z at (x, y); 0 for a vertical plane.
float plane_height(const Float4& normal, const Float4& point, float x, float y);

// Free, standing and floor_seen share one type, as do the two floats after them, so swapped
// arguments compile without complaint.
ActorFloorResponseResult floor_response(const Float4& force, std::uint8_t free,
                                        std::uint8_t standing, std::uint8_t floor_seen,
                                        float height_above_floor, float deviation,
                                        const ActorFloorResponseInput& input);

// The const host does not stop side effects: its callbacks can still change engine state, as
// store_point and set_edge_root_position are there to do.
ActorPhysicalResponseResult run_actor_physical_response(ActorResponseView& view,
                                                        const ActorPhysicalResponseInput& input,
                                                        const ActorPhysicalResponseHost& host);

}  // namespace tovik

#pragma once
// The three native routines of interact-object actions, with the console
// game's rules: the generic object action (0x25 push an elevator button,
// 0x26, 0x27 check a body for a pulse), the buddy climb (0x31, 0x33, 0x34,
// 0x35, 0x37, 0x38) and its cancel (0x32, 0x36). They reach the actor's
// animation and roots through a host and answer the motions they installed.
//
// Every float passes `object_action_finite`: a nonfinite value fails with
// "Actor object action: nonfinite arithmetic", a denormal becomes a zero of
// its sign.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "actor_animation_receivers.h"
#include "actor_motion_registry.h"
#include "animation_channel.h"
#include "camera_view.h"
#include "motion_controller.h"
#include "object_action_records.h"
#include "root_animation.h"

namespace tovik {

struct ObjectActionHost {
    std::function<std::optional<AnchorKeyBytes>(std::string_view name)> anchor_by_name;
    std::function<void(const RootParentTransform&)> set_edge_root;
    std::function<RootParentTransform()> floor_root;
    std::function<ActorMotionRegistration(std::string_view name)> registration_by_name;
    std::function<std::optional<AnchorKeyBytes>(std::uint32_t id)> anchor_by_id;
    std::function<ActorMotionRegistration(std::uint32_t id)> registration_by_id;
    std::function<ActorMotionRegistration()> retained_registration;
    std::function<void(const MotionRequest&, MotionInstallMode)> install_motion;
    std::function<void(std::uint64_t key)> object_notice;
    std::function<bool()> no_ai_controller;
    std::function<void(std::uint64_t key)> push_object;
};

float object_action_finite(float value);

// One transition time for both blends of every request, and its reciprocal.
struct ObjectActionTiming {
    float time = 0.5f;
    float rate = 2.0f;
};
ObjectActionTiming object_action_timing();

// The rotation about the vertical axis by yaw, with the console's sine and
// cosine.
CameraRows3 heading_rotation(float yaw);

// What the actor hands every routine: its receiver state, its object-action
// state and its key (none: the routine refuses).
struct ObjectActionActor {
    ActorAnimationReceiverState& receivers;
    ObjectActionActorState& state;
    std::optional<std::uint64_t> key;
};

ObjectActionResult run_object_action(ObjectActionActor& actor, const ObjectActionMessage& message,
                                     const ObjectNodeView& node, const ObjectActionHost& host);
ObjectActionResult run_buddy_climb(ObjectActionActor& actor, const ObjectActionMessage& message,
                                   const ObjectNodeView& node, const ObjectActionHost& host);
ObjectActionResult run_buddy_climb_cancel(ObjectActionActor& actor,
                                          const ObjectActionMessage& message,
                                          const ObjectActionHost& host);

}  // namespace tovik

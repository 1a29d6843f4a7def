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
#include <string>
#include <string_view>
#include <variant>

#include "actor_animation_receivers.h"
#include "actor_motion_registry.h"
#include "animation_channel.h"
#include "camera_view.h"
#include "heading_rotation.h"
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

// ---- The mission scripts' object-action requests ----
// The name record a script native passes: a motion name and the 16-byte node
// argument that travels with a named request.
struct ScriptObjectNameRecord {
    std::string name;
    std::array<std::uint8_t, 16> node_argument{};
};

// A request of action 0x25 that names its motion.
struct NamedObjectActionRequest {
    std::uint32_t action = 0x25;
    std::array<std::uint8_t, 16> node_argument{};
    std::array<char, 48> name{};  // lower case, up to its first zero byte
    float value = -1.0f;
    std::uint8_t flag = 0;
};

// One of the two forms a script's request takes.
struct ScriptObjectActionRequest {
    std::variant<NamedObjectActionRequest, ObjectActionMessage> form;
    bool named() const { return std::holds_alternative<NamedObjectActionRequest>(form); }
};

// The name converted to lower case (A to Z only) and cut at its first zero
// byte or after 47 characters.
NamedObjectActionRequest make_named_object_action(const std::array<std::uint8_t, 16>& node_argument,
                                                  std::string_view name, float value);
// A non-empty name gives the named request, else the plain message; a value
// of exactly -2 means the largest float.
ScriptObjectActionRequest make_script_object_action(std::uint32_t action,
                                                    const ScriptObjectNameRecord& record,
                                                    float value);

}  // namespace tovik

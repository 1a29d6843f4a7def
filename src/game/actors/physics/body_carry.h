#pragma once
// Body carrying: an actor picks up another actor's body, carries it, lays
// it down or tosses it, and lets it go; the body runs its own half of each
// step as a body action. Each call gets a host bundle built for it; a member
// that must be called and is empty raises "Actor body carry: <label> is not
// hosted".

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "actor_motion_registry.h"
#include "actor_root_attachments.h"
#include "ledge_motion.h"
#include "motion_controller.h"

namespace tovik {

struct ActorBodyCarryHost {
    std::function<void()> link;
    std::function<void()> body_activation;
    std::function<void()> holster;
    std::function<void()> backpack_hide;
    std::function<void(const RootParentTransform&)> edge_placement;
    std::function<RootParentTransform()> floor_placement;
    std::function<void()> relation;
    std::function<void()> child_edges;
    std::function<void(std::int32_t code)> body_action;
    std::function<void(bool moved)> body_moved_message;
    std::function<ActorMotionRegistration(std::string_view name)> motion_lookup;
    std::function<ActorMotionRegistration()> retained_motion;
    std::function<void(const MotionRequest&, MotionInstallMode)> motion_install;
    std::function<bool()> carrier_claimed;
};

// The member itself; "Actor body carry: <label> is not hosted" when empty.
template <class Member>
const Member& require_carry_host(const Member& member, std::string_view label) {
    if (!member) {
        throw std::runtime_error("Actor body carry: " + std::string(label) + " is not hosted");
    }
    return member;
}

struct ActorBodyCarryResult {
    std::uint8_t acted = 0;
    std::vector<std::string> motions;  // installed, in order; "" for a retained motion
};

struct BodyPickupView {
    std::uint8_t carrier_life_state = 0;
    std::uint8_t carrier_controlled = 0;
    std::int32_t carrier_action = 0;
    std::uint8_t carrier_linked = 0;
    std::uint8_t request_value = 0;
    std::uint8_t body_found = 0;
    std::int32_t body_action = 0;
    std::uint8_t body_enabled = 0;
    std::uint8_t body_controlled = 0;
    std::uint8_t body_backpack = 0;
    std::uint32_t body_alternate_flags = 0;
    Float4 body_position{};
    Float4 body_axis{};  // the third row of the body's pose matrix
    std::uint8_t body_present = 0;
    std::uint8_t claim_gate = 0;
};

struct BodyDropView {
    std::int32_t code = 44;  // 44 lay down, 45 toss
    std::uint8_t carrier_life_state = 0;
    std::uint8_t carrier_controlled = 0;
    std::uint8_t carrier_busy = 0;
    std::uint8_t carrier_linked = 0;
    std::uint32_t body_alternate_flags = 0;
    float edge_value = 0.0f;  // 0 re-applies the floor placement
};

// (a, b, 1/a, 1/b), a zero time giving the largest float.
MotionTiming make_carry_timing(float a, float b);

bool pickup_allowed(std::uint32_t carrier_flags, const BodyPickupView& view);
bool body_pickable(bool carrier_controlled, bool body_found, std::int32_t body_action);

void pick_up_body(ActorBodyCarryResult& result, std::uint32_t carrier_flags, std::uint64_t self,
                  const BodyPickupView& view, const ActorBodyCarryHost& host);
void drop_body(ActorBodyCarryResult& result, MotionTimingOverride& transition,
               std::uint32_t carrier_flags, std::uint64_t self, const BodyDropView& view,
               const ActorBodyCarryHost& host);
// Codes 0x2e picked up, 0x2f laid down, 0x30 tossed.
void run_body_action(ActorBodyCarryResult& result, std::uint8_t code, std::uint32_t body_flags,
                     std::uint64_t self, const ActorBodyCarryHost& host);

struct ActorCarryLeaveHost {
    std::function<void()> floor_children;
    std::function<void()> edge_children;
    std::function<void()> inventory_restore;
    std::function<void()> unlink;
};

struct ActorBodyReleaseHost {
    std::function<void()> relation_roots;
    std::function<void()> relation_clear;
    std::function<void(bool moved)> body_moved_message;
    std::function<void()> weapon_pickup_message;
    std::function<std::string()> landing_pose;
    std::function<ActorMotionRegistration(std::string_view name)> body_motion_lookup;
    std::function<void(const MotionRequest&, MotionInstallMode)> body_motion_install;
    std::function<void()> unlink;
    std::function<bool()> carrier_claimed;
};

struct ActorBodyReleaseView {
    std::uint8_t linked = 0;
    std::uint8_t controlled = 0;
    std::uint8_t claim_gate = 1;
    std::uint32_t word_a = 0;
    std::uint32_t word_b = 0;
};

struct CarryPoseInput {
    std::uint32_t alternate_flags = 0;
    std::uint8_t linked = 0;
    float motion_a = 0.0f;
    float motion_b = 0.0f;
    float motion_c = 0.0f;
};

struct CarryPose {
    std::uint8_t active = 0;
    std::uint8_t linked = 0;
    std::uint32_t pose = 0;  // 0, 1 or 2
    float blend = 0.0f;
    std::uint8_t settled = 0;
    bool operator==(const CarryPose&) const = default;
};

void leave_carry_steps(const ActorCarryLeaveHost& host);
void release_carried_body(const ActorBodyReleaseView& view, const ActorBodyReleaseHost& host);
CarryPose choose_carry_pose(const CarryPoseInput& input);

}  // namespace tovik

#pragma once
// One ledge action chosen by the edge requests: hang over a drop, climb
// down, climb up, jump to grab a high ledge, catch a ledge in the air, or
// mount a ladder from its top or side. The actor's root is placed on the
// edge, the edge's owner bound as its support, the action's motions
// installed and its priority bits raised.
//
// Error texts (std::runtime_error):
//   "Actor ledge action: nonfinite arithmetic"
//   "Actor ledge action: complete host required"
//   "Actor ledge action: ladder mount (mask bit 12) is not hosted"
//   "Actor ledge action: ladder mount without bits 13/14/16/17 (empty node name, 0018c5a0
//    index-0 fallback) is not native"
//   "Actor ledge action: jump-to-grab (action 0x14, 001914c0) is not hosted"
//   "Actor ledge action: air catch (001a1c80) is not hosted"
//   "Actor motion requires finite normal-or-zero timing"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actor_animation_receivers.h"
#include "edge_requests.h"
#include "ledge_motion.h"

namespace tovik {

struct ActorLedgeSupportBinding {
    std::uint64_t owner = 0;
    RootParentTransform placement;
    RootParentTransform owner_placement;
    std::uint8_t valid = 1;
};

struct ActorLedgeActionHost {
    std::function<std::optional<Matrix16>(std::uint64_t owner)> owner_matrix;
    std::function<void(const RootParentTransform&)> set_root_parent;
    std::function<void(std::uint64_t slot, const ActorLedgeSupportBinding&)> bind_support;
    std::function<std::array<float, 4>()> floor_root_point;
    std::function<std::array<float, 4>()> edge_root_point;
    std::function<ActorMotionRegistration(std::string_view)> motion_lookup;
    std::function<ActorMotionRegistration()> retained_motion;
    std::function<void(const MotionRequest&, MotionInstallMode)> install_motion;
    std::function<RootParentTransform()> grab_parent;
    std::function<void(const RootParentTransform&)> set_grab_parent;
    std::function<void()> air_catch;
    std::function<void(const RootParentTransform&)> set_ladder_parent;
    std::function<void(const std::array<float, 4>&)> ladder_mount_point;
};

struct LedgeActionOutcome {
    std::uint8_t handled = 0;
    std::vector<std::string> motions;  // "" for the retained motion
};

// `priority` may be absent; `pending` is the actor's pending motion timing,
// which every install passes through and leaves empty.
LedgeActionOutcome run_ledge_action(ActorAnimationReceiverState& receiver,
                                    ActorMotionPriorityRef priority,
                                    std::optional<MotionTiming>& pending, std::uint64_t actor,
                                    std::uint8_t health_state, float edge_value,
                                    const ActorLedgeActionMessage& message,
                                    const ActorLedgeActionHost& host);

}  // namespace tovik

#pragma once
// Ending a ladder climb: the exit request picks the exit the ladder allows at
// the actor's position and marks it started; the next ladder step calls the
// dismount, which checks the exit is still possible and poses it; the exit
// delivery places the edge root and plays the exit motion, then the retained
// motion; the cancel drops the ladder at once.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "ladder_body.h"

namespace tovik {

struct ActorLadderExitState {
    std::uint8_t started = 0;  // the ladder step reads it as `dismount_requested`
    std::uint32_t motion = 0;  // 0 when the exit motion was not found
    std::int8_t kind = 0;      // contact byte index: 2 bottom, 3 side, 4 top
};

struct ActorLadderExitMessage {
    std::uint32_t action = 0;  // 30 side, 31 bottom, 32 top
    std::uint32_t motion = 0;
    std::uint64_t owner = 0;  // 1-based collision geometry handle
    std::uint8_t has_owner = 0;
    RootParentTransform pose;
    std::uint8_t valid = 0;
};

struct ActorLadderExitRequestHost {
    std::function<ActorLadderChannel(std::uint64_t channel)> channel;
    std::function<Float4(ActorRoot)> root_position;
    std::function<std::optional<std::uint32_t>(std::string_view name)> find_motion;
    std::function<void(std::int32_t action)> post_action;
};

struct ActorLadderDismountHost {
    std::function<ActorLadderChannel(std::uint64_t channel)> channel;
    std::function<RootParentTransform(ActorRoot)> root_parent;
};

struct ActorLadderExitHost {
    std::function<void(const RootParentTransform& pose)> place_edge_root;
    std::function<void(std::uint64_t root, const RootParentTransform& pose, std::uint64_t geometry)>
        attach_root;
    std::function<ActorMotionRegistration(std::uint32_t motion)> register_motion;
    std::function<ActorMotionRegistration()> retained_motion;
    std::function<void(const MotionRequest&, MotionInstallMode)> play_motion;
    std::function<std::optional<RootParentTransform>(std::uint64_t geometry)> geometry_transform;
};

struct ActorLadderCancelHost {
    std::function<ActorMotionRegistration()> retained_motion;
    std::function<void(const MotionRequest&, MotionInstallMode)> play_motion;
};

// Actions 30 any exit, 31 bottom, 32 top, 33 left, 34 right, 35 let go.
void request_actor_ladder_exit(ActorAnimationReceiverState& receiver, ActorLadderExitState& exit,
                               const ActorLadderPhysicalView* view, std::int32_t action,
                               const ActorLadderExitRequestHost& host);

ActorLadderExitMessage& dismount_actor_ladder(ActorLadderExitMessage& message,
                                              const ActorAnimationReceiverState& receiver,
                                              const ActorLadderExitState& exit,
                                              const ActorLadderPhysicalView* view,
                                              std::uint8_t first_flag, std::uint8_t second_flag,
                                              const ActorLadderDismountHost& host);

void run_actor_ladder_exit(std::uint8_t life_state, bool attach,
                           const ActorLadderExitMessage& message,
                           MotionTimingOverride& transition, std::uint64_t actor_key,
                           const ActorLadderExitHost& host);

void cancel_actor_ladder(ActorAnimationReceiverState& receiver, ActorMotionPriorityRef priority,
                         const ActorLadderCancelHost& host);

}  // namespace tovik

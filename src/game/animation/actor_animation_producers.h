#pragma once
// The channel producers of the actor animation layer: pure functions of one
// snapshot (and the tuning) that return the channel commands and the state
// updates of a step. Locomotion drives an actor in an ordinary action
// (standing, walking, running, turning) in two passes; facing drives the
// facing-phase and auxiliary channels at the start of every step; neutral
// returns the channels to rest during other actions.

#include <cstdint>
#include <optional>
#include <vector>

#include "actor_animation_records.h"
#include "actor_animation_tuning.h"

namespace tovik {

struct LocomotionOutput {
    std::vector<AnimationChannelCommand> commands;  // in emission order
    float approach_step = 0.0f;                     // as given
    float accumulation = 0.0f;                      // 0 when not computed
    Float4 motion{};                                // possibly bent
    Float4 smoothed_motion{};
    std::uint8_t side = 0;
    std::uint32_t mode_bits = 0;  // bits 1, 2 and 4 to set in the mode word
    bool trigger = false;         // the first pass's event condition
};

struct FacingOutput {
    float approach_step = 0.0f;
    std::vector<AnimationChannelCommand> commands;
};

struct NeutralFlags {
    bool keep_channel_14 = false;
    bool keep_selector = false;
    bool keep_channel_17 = false;
    bool keep_channel_6 = false;
};

// `pass` is 1 or 2; `special_override` replaces the snapshot's special case.
LocomotionOutput produce_locomotion(const ActorAnimationSnapshot& snapshot,
                                    const ActorAnimationTuning& tuning, int pass,
                                    std::optional<bool> special_override, float approach_step);

FacingOutput produce_facing(const ActorAnimationSnapshot& snapshot);

// Fills only `commands` and `approach_step`.
LocomotionOutput produce_neutral(const ActorAnimationSnapshot& snapshot,
                                 const ActorAnimationTuning& tuning, float approach_step,
                                 NeutralFlags flags);

// The accumulation after a step: up by elapsed / duration (at most 1) when
// the squared length of the motion's first three components is above 0.95 and
// accumulation is enabled, else down by as much (at least 0).
float stepped_accumulation(float accumulation, const Float4& motion, float elapsed, float duration,
                           bool accumulate_enabled);

}  // namespace tovik

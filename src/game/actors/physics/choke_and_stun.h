#pragma once
// Choke and stun: a choked actor twitches between its normal motion and the
// "tased_loop" motion at random intervals of 1.5 to 3 seconds; a stunned
// actor plays "tased_loop" until the stun ends and then returns to its
// retained motion. Both run the stunned motion as action 25 or 26 of the
// actor's priority mask.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "actor_animation_receivers.h"
#include "actor_motion_registry.h"
#include "motion_controller.h"

namespace tovik {

struct ActorChokeState {
    std::uint8_t tick = 0;   // set by the choke tick message; cleared by every update
    std::uint8_t tased = 0;  // in the tased phase
    float timer = 0.0f;      // seconds since the last flip
    float period = 0.0f;     // seconds until the next flip

    bool operator==(const ActorChokeState&) const = default;
};

struct ActorChokeResult {
    std::uint8_t flipped = 0;
    std::uint8_t tased_started = 0;
    std::uint8_t tased_ended = 0;
    std::string motion;  // "tased_loop" when the tased phase started
};

struct ActorChokeHost {
    std::function<std::uint32_t()> random;
    std::function<ActorMotionRegistration(std::string_view name)> motion_lookup;
    std::function<ActorMotionRegistration()> retained_motion;
    std::function<void(const MotionRequest&, MotionInstallMode)> install_motion;
};

// Once per frame for an actor with an animation model.
void update_choke(ActorChokeResult& result, ActorAnimationReceiverState& receiver,
                  ActorChokeState& state, float elapsed, const ActorChokeHost& host);

struct ActorStunnedActionHost {
    std::function<ActorMotionRegistration(std::string_view name)> motion_lookup;
    std::function<ActorMotionRegistration()> retained_motion;
    std::function<void(const MotionRequest&, MotionInstallMode)> install_motion;
};

struct ActorStunnedActionResult {
    std::uint8_t handled = 0;
    std::uint8_t started = 0;
    std::uint8_t ended = 0;
    bool operator==(const ActorStunnedActionResult&) const = default;
};

// A non-zero `stun` starts the stun, zero ends it. `action_flags` is the
// actor's action flags word: bits 31 and 27 block the stun entirely.
ActorStunnedActionResult run_stunned_action(ActorAnimationReceiverState& receiver,
                                            std::uint32_t action_flags, std::uint32_t stun,
                                            const ActorStunnedActionHost& host);

// Hotbox types 8, 9, 12 to 16 and 18 go to the actor's controller.
bool hotbox_type_goes_to_controller(std::uint32_t type);

// The flag set, none of the bits 0x40, 0x100 and 0x02, and a non-zero value.
bool logic_gate_open(std::uint8_t flag, std::uint32_t control_word, float value);

}  // namespace tovik

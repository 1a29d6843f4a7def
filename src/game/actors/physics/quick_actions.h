#pragma once
// Four short actor actions that each install one or two motions: the quick
// 180-degree turn, the roll, the cancel back to the retained motion, and the
// flashbang hide of the upper-body layer.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actor_animation_receivers.h"
#include "actor_motion_registry.h"
#include "ledge_motion.h"
#include "motion_effect_cues.h"
#include "motion_controller.h"
#include "secondary_states.h"

namespace tovik {

struct ActorQuickTurnHost {
    std::function<ActorMotionRegistration(std::string_view name)> motion_lookup;
    std::function<ActorMotionRegistration()> retained_motion;
    std::function<void(const MotionRequest&, MotionInstallMode)> install_motion;
};

struct ActorQuickTurnResult {
    std::uint8_t started = 0;
    std::string motion;
    std::uint8_t turn_found = 0;
};

// `self` is the actor's own object, 0 when it has none.
void start_quick_turn(ActorQuickTurnResult& result, ActorAnimationReceiverState& receiver,
                      std::uint32_t action_flags, std::uint64_t self,
                      const ActorQuickTurnHost& host);

// Whether a pad frame asks for a roll: the byte is set, the roll value is
// not zero (a NaN counts as pressed) and the movement flags hold none of the
// bits 0x2 (hold), 0x40 and 0x100.
bool roll_requested(std::uint8_t enabled, std::uint32_t movement_flags, float roll_value);

struct ActorRollHost {
    // Class 0 the retained motion, 1..6 the roll motions (kRollMotions).
    std::function<ActorMotionRegistration(std::uint32_t roll_class)> roll_motion;
    std::function<void(const MotionRequest&, MotionInstallMode)> install_motion;
    std::function<float()> model_channel_15;
};

// The roll motions of classes 1..6.
inline constexpr const char* kRollMotions[6] = {"RunRollForw", "RunRollBackLeft",
                                                "RunRollBackRght", "RunRollLeft",
                                                "RunRollRght", "RollBack"};

struct ActorRollInput {
    std::int32_t action = 0;  // the priority action
    std::int32_t word_a = 0;  // both must be zero for a roll
    std::int32_t word_b = 0;
    std::uint32_t action_flags = 0;  // 0x10 with the latch forbids; 0x18 a standing roll
    std::uint8_t latch_gate = 0;
    std::uint8_t latch_flag = 0;
    float accumulation = 0.0f;  // 1 or more allows running rolls
    std::uint64_t self = 0;
};

struct ActorRollResult {
    std::uint8_t refused = 0;
    std::uint32_t roll_class = 0;
    std::uint8_t roll_installed = 0;
    std::uint8_t retained_installed = 0;
};

void start_roll(ActorRollResult& result, const ActorRollInput& input,
                MotionTimingOverride& override_timing, const ActorRollHost& host);

bool install_roll_motion(std::uint32_t roll_class, MotionInstallMode mode, bool with_bindings,
                         const std::vector<MotionEffectCue>& timed_events, std::uint64_t self,
                         MotionTimingOverride& override_timing, const ActorRollHost& host);

struct ActorCancelHost {
    std::function<ActorMotionRegistration()> retained_motion;
    std::function<void(const MotionRequest&, MotionInstallMode)> install_motion;
};

struct ActorCancelResult {
    std::uint8_t ignored = 0;
    std::uint8_t installed = 0;
    bool operator==(const ActorCancelResult&) const = default;
};

ActorCancelResult cancel_action(std::int32_t life_state, MotionTimingOverride& override_timing,
                                const ActorCancelHost& host);

struct ActorFlashbangResult {
    std::uint8_t accepted = 0;
    std::uint8_t registered = 0;
    bool operator==(const ActorFlashbangResult&) const = default;
};

// `secondary` is the actor's secondary component's fire state, null without
// one.
ActorFlashbangResult flashbang_hide(std::uint32_t& alternate_flags, std::int32_t priority_action,
                                    ActorSecondaryState* secondary);
bool flashbang_unhide(std::uint32_t& alternate_flags, ActorSecondaryState* secondary);

}  // namespace tovik

#pragma once
// The hanging actions: catching a ledge after a jump, falling away from a
// hang or a ledge, dropping from a hang, pulling up onto the ledge, and
// landing after a fall or a jump. Each installs its motions, moves the
// actor's actions and reports what the actor simulation then plays.
//
// Error texts (std::runtime_error):
//   "Actor hanging: nonfinite arithmetic"
//   "Actor hanging: motion host required"
//   "Actor hanging: named-root motion host required"
//   "Actor ledge catch: receiver required"
//   "Actor fall: receiver required"
//   "Actor fall: vertical forward axis (zero horizontal length) is not native"
//   "Actor fall: named root <name> is unresolved (the original does not check)"
//   "Actor fall 001a1590 (drop from a hang) is not native"
//   "Actor pull-up: receiver required"
//   "Actor pull-up: retained motion (+326c) is unresolved"
//   "Actor landing: receiver required"
//   "Actor landing: named root <name> is unresolved (the original does not check)"
//   "Actor landing: retained motion (+326c) is unresolved"
//   "Actor landing: motion host required"
//   "Actor landing 001a0b30(actor, 0) needs the model's default duration (0018a410)"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "actor_animation_receivers.h"
#include "edge_detection.h"
#include "hang_motion.h"
#include "hang_view.h"

namespace tovik {

struct ActorStatusView {
    std::uint8_t life_state = 0;
    std::uint8_t controlled = 0;
    std::uint8_t player_driven = 0;
    std::uint64_t actor = 0;
};

struct ActorHangFallInput {
    std::uint8_t present = 0;
    std::array<float, 4> velocity{};
    std::array<float, 4> forward{};  // row 1 of the root matrix
    std::uint64_t actor = 0;
};

struct ActorLandingInput {
    std::uint8_t life_state = 0;
    std::uint8_t blend_landing = 0;
    float air_time = 0;  // 0: a short fall from a hang
    std::uint64_t actor = 0;
    float default_duration = 0;
    std::uint8_t has_default_duration = 0;
};

struct LedgeCatchResult {
    std::uint8_t started = 0;
    HangMotionList motions;
    std::vector<std::string> sounds;  // "M_SHIMMY_ON"
    std::int32_t shimmy_events = 0;
};

struct HangActionResult {
    std::uint8_t started = 0;
    HangMotionList motions;
    std::uint8_t refused = 0;
};

struct LandingResult {
    std::uint8_t started = 0;
    HangMotionList motions;
    std::uint8_t resumed = 0;
    std::int32_t landing_effects = 0;
    std::int32_t delayed_landing_effects = 0;
};

LedgeCatchResult catch_ledge(ActorAnimationReceiverState& receiver, ActorHangPhysicalView& view,
                             std::uint64_t actor, const ActorHangMotionHost& host);

HangActionResult fall_from_hang(ActorAnimationReceiverState& receiver,
                                const ActorHangFallInput& input, const ActorHangMotionHost& host);

bool drop_from_hang(ActorAnimationReceiverState& receiver, const ActorStatusView& status,
                    const std::function<void()>& drop);

HangActionResult pull_up_from_ledge(ActorAnimationReceiverState& receiver,
                                    ActorHangPhysicalView& view, const ActorEdgePresetState& edges,
                                    const ActorStatusView& status, const ActorHangMotionHost& host);

LandingResult land_after_air(ActorAnimationReceiverState& receiver, const ActorLandingInput& input,
                             const ActorHangMotionHost& host);

}  // namespace tovik

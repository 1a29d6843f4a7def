#pragma once
// An actor on a ladder: one frame of climbing up or down, sliding, stopping
// on a rung or holding at an end, with the ladder root pulled onto the
// nearest rung pair; and the exits that end the climb (top, bottom, sides),
// the dismount that checks and poses an exit, and the cancel that drops the
// ladder at once. Everything that survives a frame lives in the records the
// routines are given: the receiver state's action and motion bits, the
// actor's ladder fields and its ladder exit state.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "actor_animation_receivers.h"
#include "actor_motion_registry.h"
#include "actor_root_attachments.h"
#include "edge_detection.h"
#include "hang_view.h"
#include "ledge_motion.h"
#include "motion_controller.h"

namespace tovik {

struct ActorLadderBodyFields {
    std::uint32_t frame_flags = 0;  // bit 0: the hold, stop, release or dismount logic ran
    float slide_weight = 0.0f;      // 0..1, published on channel 18
    std::uint8_t slide_held = 0;
    std::uint8_t dismount_requested = 0;  // the exit state's `started`; consumed here
    float stick = 0.0f;                   // positive up
};

struct ActorLadderSpan {
    float top = -std::numeric_limits<float>::max();    // unset: the negative largest float
    float bottom = std::numeric_limits<float>::max();  // unset: the largest float
    std::uint32_t unread = 0;
    // The ten contact bytes, indexed 0..9 by the exits.
    std::uint8_t descent_blocked = 0;
    std::uint8_t ascent_blocked = 0;
    std::uint8_t bottom_exit = 0;
    std::uint8_t side_exit_zone = 0;
    std::uint8_t top_exit = 0;
    std::uint8_t left_exit = 0;
    std::uint8_t right_exit = 0;
    std::uint8_t contact_7 = 0;
    std::uint8_t cancel_allowed = 0;
    std::uint8_t contact_9 = 0;

    // The contact byte of that index; "Ladder dismount: exit kind +3518
    // outside the contact bytes" past 9.
    std::uint8_t contact(std::uint8_t index) const;
};

// The span a ladder climb reads is the ladder record the edge detection
// writes while the actor is in ladder mode: its highest and lowest rung
// heights, the ladder-top word and its ten bytes in their order.
ActorLadderSpan ladder_span_from_edges(const ActorEdgeLadderSummary& ladder);

struct ActorLadderPhysicalView {
    const ActorLadderSpan* span = nullptr;
    Float4 reference{0.0f, 0.0f, 0.0f, 1.0f};  // z: the height rungs are counted from
    ActorMotionPriorityRef motion_priority;
    std::uint8_t present = 1;
};

struct ActorLadderChannel {
    float previous = 0.0f;
    float value = 0.0f;
    float target = 0.0f;
};

struct ActorLadderBodyHost {
    std::function<void()> prepare;
    std::function<ActorLadderChannel(std::uint64_t channel)> channel;
    std::function<void(std::uint64_t channel, float value)> set_channel;
    std::function<void(std::uint64_t channel, float target, float duration, float third,
                       bool flag)>
        drive_channel;
    std::function<Float4(ActorRoot)> root_position;
    std::function<void(ActorRoot, const Float4&)> set_root_position;
    std::function<void()> rung_contact;
    std::function<void()> dismount;
    std::function<ActorMotionRegistration(std::string_view name)> register_slider;
    std::function<ActorMotionRegistration(std::string_view name)> register_blend;
    std::function<void(const MotionRequest&, MotionInstallMode)> play_motion;
};

// Motion bits of the receiver state's motion word that ladder code uses.
namespace ladder_bit {
inline constexpr std::uint32_t kStopLeft = 1u << 16;
inline constexpr std::uint32_t kStopRight = 1u << 17;
inline constexpr std::uint32_t kClimbingUp = 1u << 18;
inline constexpr std::uint32_t kClimbingDown = 1u << 19;
inline constexpr std::uint32_t kSliding = 1u << 20;
inline constexpr std::uint32_t kPhaseLow = 1u << 21;  // the receiver phase is bits 21-22
inline constexpr std::uint32_t kGripLeft = 1u << 23;
inline constexpr std::uint32_t kGripRight = 1u << 24;
inline constexpr std::uint32_t kStoppedBottom = 1u << 25;
inline constexpr std::uint32_t kStoppedTop = 1u << 26;
inline constexpr std::uint32_t kReleasePending = 1u << 27;
}  // namespace ladder_bit

struct ActorLadderMetrics {
    float spacing = 1.0f;
    float bottom_offset = 7.0f;
};

// What the ladder routines read of the actor and its ladder at one moment.
struct ActorLadderSnapshot {
    float top = 0.0f;
    float bottom = 0.0f;
    float reference_height = 0.0f;
    std::uint8_t descent_blocked = 0;
    std::uint8_t ascent_blocked = 0;
    std::uint8_t side_exit_zone = 0;
    std::uint8_t present = 0;
    Float4 reference{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 root{};  // the ladder root's point
    std::uint32_t motion_bits = 0;
};

ActorLadderSnapshot make_ladder_snapshot(const ActorAnimationReceiverState& receiver,
                                         const ActorLadderPhysicalView* view, const Float4& root);
// True for the left hand; with `invert` the answer flips while the actor
// holds at an end.
bool choose_ladder_hand(const ActorLadderSnapshot& snapshot, const ActorLadderMetrics& metrics,
                        bool invert);
// The ladder root's point on the nearest rung pair within the span.
Float4 ladder_root_target(const ActorLadderSnapshot& snapshot, const ActorLadderMetrics& metrics,
                          bool unsnapped);
bool ladder_rung_parity_odd(float height, float reference_height,
                            const ActorLadderMetrics& metrics);
bool ladder_channel_arrived(const ActorLadderChannel& channel, float threshold);

// Stores the ladder timing as pending, registers the motion and, when found,
// plays it with event bindings base .. base + 4 and the timed events.
void install_ladder_motion(const std::function<ActorMotionRegistration()>& registration,
                           std::int32_t base, const std::vector<MotionPhaseHook>& timed_events,
                           MotionTimingOverride& transition, std::uint64_t actor_key,
                           const std::function<void(const MotionRequest&, MotionInstallMode)>&
                               play_motion);

void run_actor_ladder_body(ActorAnimationReceiverState& receiver, ActorLadderBodyFields& fields,
                           const ActorLadderPhysicalView* view, MotionTimingOverride& transition,
                           std::uint64_t actor_key, float elapsed,
                           const ActorLadderBodyHost& host);

}  // namespace tovik

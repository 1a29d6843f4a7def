#pragma once
// The motion controller: which motions a character plays and how strongly.
// Each installed request becomes a controller record; newer records fade in
// over their crossfade while older ones fade out under them, queued requests
// wait until the current motion nears its end, and records announce their
// life as motion effects to two receivers. Once per frame
// `update_controller_frame` turns the records into weighted hosts of the
// animation player, delivers the frame's effects, prunes faded-out records
// and promotes queued ones.
//
// Receivers see a MotionDeliveryView through which they can drive the
// model's scalar channels and move root anchors relative to each other.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "animation_player.h"

namespace tovik {

class AnimationController;
struct MotionDeliveryView;

struct MotionEffect {
    std::int32_t kind = 0;  // 0 notice, 1 callback
    std::uint64_t source = 0;
    std::uint64_t target = 0;
    std::int32_t value = 0;
    // Notices: 0 for notice A, 1 for notice B. Callbacks: slot 0..6, or 7 +
    // phase hook index.
    std::int32_t slot = 0;
    // Notices: 1 started, 2 A fully blended in, 3 superseded, 4 B fully
    // blended in or A finished or pruned, 5 cut. Callbacks: 0.
    std::int32_t code = 0;
    std::int32_t route = 5;
    float time = 0.0f;

    bool operator==(const MotionEffect&) const = default;
};

using MotionReceiver = std::function<void(const MotionEffect&, const MotionDeliveryView&)>;

struct MotionDeliveryHooks {
    MotionReceiver odd_route;   // effects whose route is odd
    MotionReceiver even_route;  // effects whose route is even
};

using ChannelValueCallback = std::function<float(std::uint64_t, float)>;
using ChannelTargetCallback = std::function<void(std::uint64_t, float, float, float, std::uint8_t)>;

struct MotionDeliveryView {
    const AnimationController* controller = nullptr;
    // The frame's player state; null while a motion is being installed.
    AnimationPlayerState* state = nullptr;
    bool updating = false;
    // The state whose channel values the callbacks address.
    AnimationPlayerState* channel_state = nullptr;
    ChannelValueCallback value_callback;
    ChannelTargetCallback target_callback;

    bool has_value_channel(std::uint64_t index) const;
    bool has_target_channel(std::uint64_t index) const;
    float set_value_channel(std::uint64_t index, float value) const;
    void set_target_channel(std::uint64_t index, float a, float b, float c,
                            std::uint8_t flag) const;

    // World transfers from the source anchor's root placement P onto the
    // destination anchor (written through the destination's reference, its
    // step counter restarted).
    // Heading = P's rotation.
    void transfer_world_orientation(std::uint32_t destination, std::uint32_t source) const;
    // Heading and position = P.
    void transfer_world_placement(std::uint32_t destination, std::uint32_t source) const;
    // Heading = rotation x P's rotation.
    void compose_orientation(std::uint32_t destination, std::uint32_t source,
                             const Float4& rotation) const;
    // Heading = the yaw of P's rotation x rotation.
    void apply_world_heading(std::uint32_t destination, std::uint32_t source,
                             const Float4& rotation) const;
};

MotionDeliveryView with_value_callback(const MotionDeliveryView& view,
                                       ChannelValueCallback callback);
MotionDeliveryView with_target_callback(const MotionDeliveryView& view,
                                        ChannelTargetCallback callback);

// The heading quaternion (0, 0, sin(yaw / 2), cos(yaw / 2)) of a rotation's
// yaw, in the platform's single-precision trigonometry.
Float4 yaw_heading(const Float4& rotation);

struct MotionCallbackSlot {
    std::int32_t value = -1;  // -1 or target 0: unset
    std::uint64_t target = 0;
};

struct MotionPhaseHook {
    float from = 0.0f;
    float to = 0.0f;
    std::int32_t value = 0;
    std::uint64_t target = 0;
};

inline constexpr std::size_t kMotionCallbackSlots = 7;
inline constexpr std::size_t kMotionMaxPhaseHooks = 10000;
inline constexpr std::size_t kMotionControllerMaxRecords = 256;

struct MotionRequest {
    MotionRequest() = default;
    // Both fades `crossfade` long.
    MotionRequest(std::uint64_t node, float crossfade);

    std::uint64_t node = 0;
    float fade_in = 0.0f;
    float fade_out = 0.0f;
    float fade_in_rate = 0.0f;
    float fade_out_rate = 0.0f;
    float duration = -1.0f;  // -1: the length comes from the player's group
    float start_phase = 0.0f;
    std::uint64_t leaf = 0;
    bool by_leaf = false;
    std::int32_t group = -1;
    std::int32_t notice_a_value = 0;
    std::uint64_t notice_a_target = 0;
    std::int32_t notice_a_route = 5;
    bool notice_a_done = false;
    std::int32_t notice_b_value = 0;
    std::uint64_t notice_b_target = 0;
    std::int32_t notice_b_route = 5;
    bool notice_b_done = false;
    bool callbacks_armed = false;
    // 0 installed, 1 fully blended in, 2 near the end, 3 superseded, 4
    // finished, 5 removed by pruning, 6 cut by a new installation.
    std::array<MotionCallbackSlot, kMotionCallbackSlots> callbacks{};
    std::vector<MotionPhaseHook> phase_hooks;

    void validate() const;
};

// The blend state maps onto the transition blend step: `weight` is the
// state's progress, `fade_rate` its rate, `fade_in` and `fade_out` its two
// durations and `duration` its elapsed limit.
struct ControllerRecord {
    std::uint64_t id = 0;
    MotionRequest request;
    TransitionBlendState blend;
    bool started = false;
    bool superseded = false;

    float weight() const { return blend.progress; }
};

enum class MotionInstallMode : std::int32_t {
    queue = 0,
    crossfade = 1,
    crossfade_unless_playing = 2,
    replace = 3,
};

class AnimationController {
public:
    std::vector<ControllerRecord> active;  // oldest first
    std::vector<ControllerRecord> queued;  // first to play first
    std::uint64_t next_id = 1;
    bool end_notice = false;
    float end_fade_in = 0.0f;
    float end_fade_out = 0.0f;
    std::vector<MotionEffect> effects;
    bool updating = false;
    bool busy = false;

    void install(const MotionRequest& request, MotionInstallMode mode,
                 const MotionDeliveryHooks& hooks);
    // Records the effect and hands it to the receiver its route chooses.
    void deliver(const MotionEffect& effect, const MotionDeliveryHooks& hooks,
                 AnimationPlayerState* state);
    // The cut notices and callbacks of records that a new installation replaces.
    void cut_records(std::vector<ControllerRecord>& records, const MotionDeliveryHooks& hooks,
                     AnimationPlayerState* state);
    ControllerRecord add_record(const MotionRequest& request);
    float remaining_time(const ControllerRecord& record,
                         std::span<const AnimationPlayerGroup> groups,
                         const AnimationGraph& graph) const;
    const AnimationPlayerGroup* find_group(const ControllerRecord& record,
                                           std::span<const AnimationPlayerGroup> groups,
                                           const AnimationGraph& graph) const;

    // Notice A (slot 0) or B (slot 1), when its target is set and it has not
    // reported its end.
    void notify(ControllerRecord& record, int notice, std::int32_t code, float time,
                const MotionDeliveryHooks& hooks, AnimationPlayerState* state);
    // A callback slot or phase hook, when the record's callbacks are armed and
    // the value is not -1 and the target non-zero. Returns whether it fired.
    bool call_back(const ControllerRecord& record, std::int32_t slot, std::int32_t value,
                   std::uint64_t target, const MotionDeliveryHooks& hooks,
                   AnimationPlayerState* state);
};

void update_controller_frame(AnimationController& controller, AnimationPlayerState& state,
                             const AnimationGraph& graph, const SkeletonDefinition& skeleton,
                             const AnimationClipLibrary& clips, float elapsed,
                             const RootMotionConstraint& constraint,
                             const MotionDeliveryHooks& hooks);

// Whether the played interval from phase a to b (b < a: the play wrapped)
// crosses the hook [c, d] (d < c: the hook wraps).
bool phase_hook_crossed(float a, float b, float c, float d);

}  // namespace tovik

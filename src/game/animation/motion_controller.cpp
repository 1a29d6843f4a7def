/*
 * Plays motions as a stack of crossfading records and reports their progress to receivers.
 * AnimationController::install adds a record to the active list or the queue.
 * update_controller_frame then shares out the blend weight from newest to oldest, steps the
 * player, and from inside that step sends notices and callbacks, drops covered records and
 * promotes the queue. Reports pass through deliver, which logs an effect and hands the receiver a
 * view for changing root anchors and channels. The busy and updating flags guard against nested
 * calls, and ids link records to the player's groups.
 */
#include "motion_controller.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "pose_matrix.h"

namespace tovik {

namespace {

constexpr std::string_view kMotionControllerNonfinite = "Motion controller nonfinite value";
constexpr std::string_view kMotionControllerRecursive =
    "Recursive animation controller operation is unsupported";

[[noreturn]] void motion_controller_fail(std::string_view text) {
    throw std::runtime_error(std::string(text));
}

float motion_controller_finite(float v) {
    if (!std::isfinite(v)) motion_controller_fail(kMotionControllerNonfinite);
    return v;
}

constexpr Float4 kOrigin{0.0f, 0.0f, 0.0f, 1.0f};

// Clears the controller's flags however the operation ends.
struct FlagScope {
    bool& first;
    // Stays null for install, which sets busy but not updating.
    bool* second = nullptr;
    ~FlagScope() {
        first = false;
        if (second != nullptr) *second = false;
    }
};

// a x b as the root arithmetic forms it.
Float4 rotation_product(const Float4& a, const Float4& b) {
    // The first factor goes in as the reference and the second as the local rotation. With both at
    // the origin, the rotation is the part of interest.
    const RootTransform reference{a, kOrigin};
    return make_root_pose(RootTransform{b, kOrigin}, &reference).rotation;
}

struct TransferMessages {
    std::string_view requires_state;
    std::string_view unavailable;
};

// Looks up both anchors, computes the source's placement, lets `place`
// write the destination's copy and stores it.
template <typename Place>
void world_transfer(const MotionDeliveryView& view, std::uint32_t destination, std::uint32_t source,
                    const TransferMessages& messages, Place&& place) {
    // Deliveries made from install carry no state, so a receiver that attempts a transfer there
    // ends up here.
    if (view.state == nullptr) motion_controller_fail(messages.requires_state);
    const AnimationRootAnchor* from = view.state->find_anchor(source);
    AnimationRootAnchor* to = view.state->find_anchor(destination);
    if (from == nullptr || to == nullptr) motion_controller_fail(messages.unavailable);
    const RootTransform placement =
        make_root_pose(RootTransform{from->root_state.rotation, from->root_state.position},
                       from->reference_or_null());
    // place works on a copy, so if it throws the destination anchor keeps its old root state.
    RootAnimationState copy = to->root_state;
    place(copy, placement, to->reference_or_null());
    // The step count restarts after a transfer, whatever place wrote.
    copy.steps = 0;
    to->root_state = copy;
}

const Float4* rotation_of(const RootTransform* reference) {
    return reference == nullptr ? nullptr : &reference->rotation;
}

}  // namespace

// deliver builds its view with neither callback set, so this is false until the receiver adds one
// through with_value_callback. It is also false during install, where channel_state is null.
bool MotionDeliveryView::has_value_channel(std::uint64_t index) const {
    return channel_state != nullptr && value_callback &&
           index < channel_state->scalar_channels.size();
}

bool MotionDeliveryView::has_target_channel(std::uint64_t index) const {
    return channel_state != nullptr && target_callback &&
           index < channel_state->scalar_channels.size();
}

float MotionDeliveryView::set_value_channel(std::uint64_t index, float value) const {
    if (!has_value_channel(index))
        motion_controller_fail("Animation callback has no resolved scalar channel");
    const float result = value_callback(index, value);
    // The channel stores what the callback returned, not the value passed in. If the callback
    // throws, the channel keeps its old value.
    channel_state->scalar_channels[index] = result;
    return result;
}

void MotionDeliveryView::set_target_channel(std::uint64_t index, float a, float b, float c,
                                            std::uint8_t flag) const {
    if (!has_target_channel(index))
        motion_controller_fail("Animation callback has no resolved target channel");
    // Unlike a value channel, nothing is written to scalar_channels; the callback alone acts on
    // the target.
    target_callback(index, a, b, c, flag);
}

void MotionDeliveryView::transfer_world_orientation(std::uint32_t destination,
                                                    std::uint32_t source) const {
    world_transfer(*this, destination, source,
                   {"Animation world orientation transfer requires a frame candidate",
                    "Animation world transfer root unavailable"},
                   [](RootAnimationState& copy, const RootTransform& p, const RootTransform* ref) {
                       place_root_rotation(copy, p.rotation, rotation_of(ref));
                   });
}

void MotionDeliveryView::transfer_world_placement(std::uint32_t destination,
                                                  std::uint32_t source) const {
    world_transfer(*this, destination, source,
                   {"Animation world placement transfer requires a frame candidate",
                    "Animation world transfer root unavailable"},
                   [](RootAnimationState& copy, const RootTransform& p, const RootTransform* ref) {
                       place_root_transform(copy, p, ref);
                   });
}

// Here the given rotation is the first factor and the source's rotation the second.
// apply_world_heading multiplies the other way round, and the two orders give different results in
// general.
void MotionDeliveryView::compose_orientation(std::uint32_t destination, std::uint32_t source,
                                             const Float4& rotation) const {
    world_transfer(*this, destination, source,
                   {"Animation orientation composition requires a model candidate",
                    "Animation orientation composition root unavailable"},
                   [&](RootAnimationState& copy, const RootTransform& p, const RootTransform* ref) {
                       place_root_rotation(copy, rotation_product(rotation, p.rotation),
                                           rotation_of(ref));
                   });
}

void MotionDeliveryView::apply_world_heading(std::uint32_t destination, std::uint32_t source,
                                             const Float4& rotation) const {
    world_transfer(*this, destination, source,
                   {"Animation world heading requires a model candidate",
                    "Animation world heading root unavailable"},
                   [&](RootAnimationState& copy, const RootTransform& p, const RootTransform* ref) {
                       place_root_rotation(copy,
                                           yaw_heading(rotation_product(p.rotation, rotation)),
                                           rotation_of(ref));
                   });
}

// Reduces a rotation to its turn about z, returned as a quaternion with zero x and y.
Float4 yaw_heading(const Float4& rotation) {
    const Matrix16 m = pose_matrix(
        RigidPose{rotation[0], rotation[1], rotation[2], rotation[3], 0.0f, 0.0f, 0.0f, 1.0f});
    // For a turn about z alone both pairs of matrix entries give the same angle; for a tilted
    // rotation the comparison picks which pair is read. The identity takes the second branch and
    // yields angle 0.
    const float yaw = m[6] > m[2] ? std::atan2(m[1], m[0]) : std::atan2(-m[4], m[5]);
    // A quaternion holds half the angle: a yaw of pi/2 gives z and w of about 0.707 each.
    const float half = yaw / 2.0f;
    return {0.0f, 0.0f, std::sin(half), std::cos(half)};
}

// The view passed in stays as it is; the callback exists only in the returned copy.
MotionDeliveryView with_value_callback(const MotionDeliveryView& view,
                                       ChannelValueCallback callback) {
    MotionDeliveryView copy = view;
    copy.value_callback = std::move(callback);
    return copy;
}

MotionDeliveryView with_target_callback(const MotionDeliveryView& view,
                                        ChannelTargetCallback callback) {
    MotionDeliveryView copy = view;
    copy.target_callback = std::move(callback);
    return copy;
}

MotionRequest::MotionRequest(std::uint64_t node_index, float crossfade) : node(node_index) {
    // Comes before the sign test because NaN compares false with zero and would slip past it.
    motion_controller_finite(crossfade);
    if (crossfade < 0.0f) motion_controller_fail("Negative crossfade duration");
    fade_in = crossfade;
    fade_out = crossfade;
    // A crossfade of 0.25 gives a rate of 4. Zero gets the largest float instead of infinity,
    // since validate accepts only finite rates.
    const float rate = crossfade == 0.0f ? std::numeric_limits<float>::max() : 1.0f / crossfade;
    fade_in_rate = rate;
    fade_out_rate = rate;
}

void MotionRequest::validate() const {
    for (float v : {fade_in, fade_out, fade_in_rate, fade_out_rate, duration, start_phase}) {
        motion_controller_finite(v);
    }
    // A duration of -1 is the one negative value allowed. It means the motion has no fixed length
    // and ends when its group's clock ends.
    if ((duration < 0.0f && duration != -1.0f) || start_phase < 0.0f || start_phase > 1.0f ||
        phase_hooks.size() > kMotionMaxPhaseHooks) {
        motion_controller_fail("Motion request outside bounded domain");
    }
    for (const MotionPhaseHook& hook : phase_hooks) {
        motion_controller_finite(hook.from);
        motion_controller_finite(hook.to);
    }
}

void AnimationController::deliver(const MotionEffect& effect, const MotionDeliveryHooks& hooks,
                                  AnimationPlayerState* state) {
    // Logged before the receiver runs, so the effect is listed even if there is no receiver for
    // its route.
    effects.push_back(effect);
    // Compared with zero rather than one, so a negative odd route also counts as odd.
    const MotionReceiver& receiver = effect.route % 2 != 0 ? hooks.odd_route : hooks.even_route;
    if (!receiver) return;
    MotionDeliveryView view;
    view.controller = this;
    // The state is null when the delivery comes from install, which rules out anchor transfers and
    // channel writes for that receiver.
    view.state = state;
    view.updating = updating;
    view.channel_state = state;
    receiver(effect, view);
}

// Sends notice A for 0 and notice B otherwise, unless it has no target or is done. Setting the
// done flag is left to the callers, because a start code must not silence the later ones. Codes
// used here: 1 started, 2 blend completed, 3 superseded, 4 ended, 5 cut; B gets 4 when the blend
// completes.
void AnimationController::notify(ControllerRecord& record, int notice, std::int32_t code,
                                 float time, const MotionDeliveryHooks& hooks,
                                 AnimationPlayerState* state) {
    MotionRequest& r = record.request;
    const bool first = notice == 0;
    const std::uint64_t target = first ? r.notice_a_target : r.notice_b_target;
    const bool done = first ? r.notice_a_done : r.notice_b_done;
    if (target == 0 || done) return;
    MotionEffect effect;
    effect.kind = 0;
    effect.source = record.id;
    effect.target = target;
    effect.value = first ? r.notice_a_value : r.notice_b_value;
    effect.slot = first ? 0 : 1;
    effect.code = code;
    effect.route = first ? r.notice_a_route : r.notice_b_route;
    effect.time = time;
    deliver(effect, hooks, state);
}

bool AnimationController::call_back(const ControllerRecord& record, std::int32_t slot,
                                    std::int32_t value, std::uint64_t target,
                                    const MotionDeliveryHooks& hooks, AnimationPlayerState* state) {
    // A slot with value -1 or target 0 is unassigned. The false result lets callers keep the slot
    // or the armed flag, since nothing was sent.
    if (!record.request.callbacks_armed || value == -1 || target == 0) return false;
    MotionEffect effect;
    effect.kind = 1;
    effect.source = record.id;
    effect.target = target;
    effect.value = value;
    effect.slot = slot;
    effect.code = 0;
    // Odd, so callbacks go to the odd_route receiver.
    effect.route = 5;
    effect.time = 0.0f;
    deliver(effect, hooks, state);
    return true;
}

namespace {

// Slots by use: 0 start, 1 blend completed, 2 end approaching, 3 superseded, 4 motion finished, 5
// last older record dropped, 6 cut. Phase hooks are numbered from 7 and call call_back directly.
bool call_slot(AnimationController& controller, ControllerRecord& record, std::int32_t slot,
               const MotionDeliveryHooks& hooks, AnimationPlayerState* state) {
    const MotionCallbackSlot callback = record.request.callbacks[static_cast<std::size_t>(slot)];
    return controller.call_back(record, slot, callback.value, callback.target, hooks, state);
}

// Used after slots 2 and 4, whose conditions can hold for many frames in a row.
void unset_slot(ControllerRecord& record, std::int32_t slot) {
    record.request.callbacks[static_cast<std::size_t>(slot)] = MotionCallbackSlot{};
}

// Notice A with `code`, after which it has reported the end.
void notify_end(AnimationController& controller, ControllerRecord& record, std::int32_t code,
                float time, const MotionDeliveryHooks& hooks, AnimationPlayerState* state) {
    controller.notify(record, 0, code, time, hooks, state);
    // Set even when nothing was delivered, so no later code reaches notice A of this record.
    record.request.notice_a_done = true;
}

}  // namespace

// Tells each record that it was cut but leaves it in its list. The caller decides whether to clear
// the list or let the records fade out.
void AnimationController::cut_records(std::vector<ControllerRecord>& records,
                                      const MotionDeliveryHooks& hooks,
                                      AnimationPlayerState* state) {
    for (ControllerRecord& record : records) {
        notify_end(*this, record, 5, 0.0f, hooks, state);
        notify(record, 1, 5, 0.0f, hooks, state);
        record.request.notice_b_done = true;
        // Without an assigned slot 6 the callbacks stay armed, so a record that is fading out can
        // still fire its other slots.
        if (call_slot(*this, record, 6, hooks, state)) record.request.callbacks_armed = false;
    }
}

ControllerRecord AnimationController::add_record(const MotionRequest& request) {
    // Leaves room for the new record, so the total stays within the limit that
    // update_controller_frame checks. Id 0 and the largest id are never handed out.
    if (active.size() + queued.size() > kMotionControllerMaxRecords - 1 || next_id == 0 ||
        next_id == std::numeric_limits<std::uint64_t>::max()) {
        motion_controller_fail("Motion controller record limit");
    }
    ControllerRecord record;
    record.id = next_id++;
    record.request = request;
    record.blend.progress = 0.0f;
    record.blend.rate = request.fade_in_rate;
    record.blend.duration = request.fade_in;
    record.blend.reference_duration = request.fade_out;
    record.blend.elapsed = 0.0f;
    // May be -1, for a motion that ends with its group's clock.
    record.blend.elapsed_limit = request.duration;
    return record;
}

// Finds the player group that plays this record's requested leaf or group, or null if there is
// none.
const AnimationPlayerGroup* AnimationController::find_group(
    const ControllerRecord& record, std::span<const AnimationPlayerGroup> groups,
    const AnimationGraph& graph) const {
    const MotionRequest& r = record.request;
    for (const AnimationPlayerGroup& group : groups) {
        if (group.host_key != record.id) continue;
        // A group with one contribution is identified through the graph: a leaf outside any group
        // must be requested by leaf, and a leaf in a group by that group's number. Larger groups
        // are compared by group_id.
        if (group.contributions.size() == 1) {
            const std::uint64_t node = group.contributions[0].node;
            const std::int32_t leaf_group = graph.nodes().at(node).leaf.group;
            const bool matches = leaf_group == -1 ? r.by_leaf && r.leaf == node && r.group == -1
                                                  : !r.by_leaf && r.group == leaf_group;
            if (matches) return &group;
        } else if (!r.by_leaf && r.group == group.group_id) {
            return &group;
        }
    }
    return nullptr;
}

// Time left before the motion ends, used to decide when a queued motion or the end callback is
// due.
float AnimationController::remaining_time(const ControllerRecord& record,
                                          std::span<const AnimationPlayerGroup> groups,
                                          const AnimationGraph& graph) const {
    if (record.request.duration != -1.0f) {
        return motion_controller_finite(record.blend.elapsed_limit - record.blend.elapsed);
    }
    const AnimationPlayerGroup* group = find_group(record, groups, graph);
    // With no group or an ended clock nothing is left, so a waiting queued motion is promoted at
    // once.
    if (group == nullptr || group->clock.ended) return 0.0f;
    // The group's weighted mean duration. For weighted_duration 1.2, weight 0.6 and phase 0.75,
    // the mean is 2 and the time left 0.5. Zero weight would divide by zero.
    const float average = group->weight == 0.0f
                              ? 0.0f
                              : motion_controller_finite(group->weighted_duration / group->weight);
    return motion_controller_finite(motion_controller_finite(1.0f - group->clock.phase) * average);
}

void AnimationController::install(const MotionRequest& request, MotionInstallMode mode,
                                  const MotionDeliveryHooks& hooks) {
    // A receiver that installs a motion during a frame update is ignored silently; one that does
    // so during another install gets the exception below.
    if (updating) return;
    if (busy) motion_controller_fail(kMotionControllerRecursive);
    busy = true;
    FlagScope scope{busy};
    request.validate();
    // Changes go to a copy, so a throw leaves the records as they were. It is taken after busy is
    // set, so the controller that receivers see through the view also refuses a nested install.
    AnimationController work = *this;
    work.effects.clear();

    auto start = [&](float weight) {
        ControllerRecord record = work.add_record(request);
        record.blend.progress = weight;
        // Set only while slot 0 runs. Left on, it would make the next frame report the start a
        // second time.
        record.started = true;
        work.active.push_back(std::move(record));
        call_slot(work, work.active.back(), 0, hooks, nullptr);
        work.active.back().started = false;
    };

    switch (mode) {
        case MotionInstallMode::crossfade_unless_playing: {
            const ControllerRecord* newest = !work.queued.empty()   ? &work.queued.back()
                                             : !work.active.empty() ? &work.active.back()
                                                                    : nullptr;
            // Returning here discards the copy, so the records and even the effects of the
            // previous operation stay untouched.
            if (newest != nullptr && newest->request.node == request.node) return;
            [[fallthrough]];
        }
        case MotionInstallMode::crossfade:
            // The active records are told but kept, so they can fade out beneath the new one. The
            // queue is dropped.
            work.cut_records(work.active, hooks, nullptr);
            work.cut_records(work.queued, hooks, nullptr);
            work.queued.clear();
            start(0.0f);
            break;
        case MotionInstallMode::replace:
            work.cut_records(work.active, hooks, nullptr);
            work.active.clear();
            work.cut_records(work.queued, hooks, nullptr);
            work.queued.clear();
            // Full weight from the beginning, as nothing is left to fade from.
            start(1.0f);
            break;
        case MotionInstallMode::queue:
            // The queue is emptied only by promotion behind an active record, and the frame update
            // rejects a queue without one.
            if (work.active.empty())
                motion_controller_fail("Queued motion requires an initialized active record");
            work.queued.push_back(work.add_record(request));
            break;
        default:
            motion_controller_fail("Invalid motion installation mode");
    }
    *this = std::move(work);  // busy stays set until the scope ends
}

namespace {

struct TransitionEntry {
    // The record is looked up again by this id, so the entry does not depend on where the vector
    // keeps it.
    std::uint64_t id = 0;
    // The flags are copies, taken before the record's own flags are cleared for the next frame.
    bool started = false;
    bool superseded = false;
    TransitionBlendResult step;
};

ControllerRecord& active_record(AnimationController& controller, std::uint64_t id) {
    for (ControllerRecord& record : controller.active) {
        if (record.id == id) return record;
    }
    motion_controller_fail("Motion controller lost active record");
}

}  // namespace

// Tells whether the phase moving from a to b meets the hook window from c to d, where either may
// wrap past 1. The start a counts and the end b does not, so a hook at a single point fires once:
// moving 0.2 to 0.3 misses a hook at 0.3, and the next move, from 0.3, meets it.
bool phase_hook_crossed(float a, float b, float c, float d) {
    if (a <= b && c <= d) return a <= d && c < b;
    if (a > b && c <= d) {
        // The movement wraps, so it is tried one turn earlier and one turn later. Moving 0.9 to
        // 0.1 becomes -0.1 to 0.1, which meets a hook at 0.05, and 0.9 to 1.1, which meets one at
        // 0.95.
        const float a_before = motion_controller_finite(a - 1.0f);
        const float b_after = motion_controller_finite(b + 1.0f);
        return (a_before <= d && c < b) || (a <= d && c < b_after);
    }
    if (a <= b) {
        // Here the window wraps instead: 0.9 to 0.1 is tried as -0.1 to 0.1 and as 0.9 to 1.1.
        const float c_before = motion_controller_finite(c - 1.0f);
        const float d_after = motion_controller_finite(d + 1.0f);
        return (a <= d && c_before < b) || (a <= d_after && c < b);
    }
    // Both wrap, so both ends are raised by one turn and compared directly.
    return a <= motion_controller_finite(d + 1.0f) && c < motion_controller_finite(b + 1.0f);
}

void update_controller_frame(AnimationController& controller, AnimationPlayerState& state,
                             const AnimationGraph& graph, const SkeletonDefinition& skeleton,
                             const AnimationClipLibrary& clips, float elapsed,
                             const RootMotionConstraint& constraint,
                             const MotionDeliveryHooks& hooks) {
    if (controller.busy) motion_controller_fail(kMotionControllerRecursive);
    controller.updating = true;
    controller.busy = true;
    FlagScope scope{controller.updating, &controller.busy};

    motion_controller_finite(elapsed);
    // An empty active list is accepted only when nothing is queued and no end notice is wanted,
    // since both act on a current record.
    if (elapsed < 0.0f ||
        controller.active.size() + controller.queued.size() > kMotionControllerMaxRecords ||
        (controller.active.empty() && (!controller.queued.empty() || controller.end_notice))) {
        motion_controller_fail("Motion controller requires bounded state");
    }
    controller.effects.clear();
    motion_controller_finite(controller.end_fade_in);
    motion_controller_finite(controller.end_fade_out);

    std::vector<AnimationPlayerHost> hosts;
    std::vector<TransitionEntry> entries;  // newest record first
    // Blend weight still to be shared out. The newest record draws first and older ones get what
    // remains.
    float budget = 1.0f;
    bool hold = false;
    for (auto it = controller.active.rbegin(); it != controller.active.rend(); ++it) {
        ControllerRecord& record = *it;
        record.request.validate();
        AnimationPlayerHost host;
        host.key = record.id;
        host.root = record.request.node;
        host.initial_phase = record.request.start_phase;
        // Once the budget is used up, older records still become hosts but their blend is not
        // stepped. They get no entry, hence no notices or callbacks this frame.
        if (budget > 0.0f) {
            const TransitionBlendResult step =
                step_transition_blend(record.blend, budget, elapsed, hold);
            host.weight = step.incoming_weight;
            budget = step.remaining_weight;
            hold = step.hold_older;
            host.frozen = step.early;
            host.active = step.active;
            entries.push_back({record.id, record.started, record.superseded, step});
            // Each is told once: a record superseded for the whole crossfade
            // would otherwise undo, every frame, what its successor's start did.
            record.started = false;
            record.superseded = false;
        }
        hosts.push_back(host);
    }

    // Passed to the player and run within its step, where the groups and frame state are at hand.
    // It returns the ids of the records that are to live on.
    const AnimationSurvivors survivors = [&](std::vector<AnimationPlayerGroup>& groups,
                                             AnimationPlayerState& frame) {
        // Entries were gathered newest first, so this goes from oldest to newest. A superseded
        // record reports before its successor's start, and the newer record's changes come last.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            const TransitionEntry& entry = *it;
            ControllerRecord& record = active_record(controller, entry.id);
            const MotionRequest& r = record.request;
            // Hooks are looked at only if the request names a leaf or a group, because the phase
            // is read from that group's clock.
            if (r.callbacks_armed && (r.by_leaf || r.group != -1) && !r.phase_hooks.empty()) {
                const AnimationPlayerGroup* group = controller.find_group(record, groups, graph);
                if (group == nullptr)
                    motion_controller_fail("Phase hooks require a resolved group");
                const float from = group->clock.previous_phase;
                const float to = group->clock.phase;
                for (std::size_t i = 0; i < r.phase_hooks.size(); ++i) {
                    const MotionPhaseHook hook = record.request.phase_hooks[i];
                    if (phase_hook_crossed(from, to, hook.from, hook.to)) {
                        // The slot number tells the receiver which hook it was: the first is 7,
                        // the second 8.
                        controller.call_back(record, static_cast<std::int32_t>(7 + i), hook.value,
                                             hook.target, hooks, &frame);
                    }
                }
            }
            if (entry.started) {
                controller.notify(record, 0, 1, elapsed, hooks, &frame);
                controller.notify(record, 1, 1, elapsed, hooks, &frame);
                call_slot(controller, record, 0, hooks, &frame);
            }
            if (entry.step.completed) {
                controller.notify(record, 0, 2, elapsed, hooks, &frame);
                // Notice B has its last report here, while notice A stays open for the later end
                // of the motion.
                controller.notify(record, 1, 4, elapsed, hooks, &frame);
                record.request.notice_b_done = true;
                call_slot(controller, record, 1, hooks, &frame);
            }
            if (entry.superseded) {
                controller.notify(record, 0, 3, elapsed, hooks, &frame);
                call_slot(controller, record, 3, hooks, &frame);
            }
            // A fixed-length motion finishes by the blend's elapsed time, any other by its group's
            // clock. A missing group counts as not finished.
            const bool finished = record.request.duration != -1.0f
                                      ? record.blend.elapsed == record.request.duration
                                      : [&] {
                                            const AnimationPlayerGroup* group =
                                                controller.find_group(record, groups, graph);
                                            return group != nullptr && group->clock.ended;
                                        }();
            if (finished) {
                // The motion can stay finished for many frames; the done flag and the cleared slot
                // keep the end from being reported in each of them.
                notify_end(controller, record, 4, elapsed, hooks, &frame);
                if (call_slot(controller, record, 4, hooks, &frame)) unset_slot(record, 4);
            }
            for (AnimationPlayerGroup& group : groups) {
                if (group.host_key == entry.id) group.frozen = entry.step.early;
            }
        }

        std::vector<ControllerRecord>& active = controller.active;
        if (active.size() >= 2) {
            std::size_t found = 0;
            // Looks from the newest down for a record at full weight, which hides all older ones.
            // Index 0 is left out because nothing lies beneath it, so 0 can mean none found.
            for (std::size_t i = active.size() - 1; i >= 1; --i) {
                if (active[i].blend.progress == 1.0f) {
                    found = i;
                    break;
                }
            }
            if (found != 0) {
                // Only with exactly two records does the older one get an end notice and slot 5.
                // In a longer stack the covered records are erased without a report.
                if (active.size() == 2) {
                    notify_end(controller, active[0], 4, elapsed, hooks, &frame);
                    if (call_slot(controller, active[0], 5, hooks, &frame)) {
                        active[0].request.callbacks_armed = false;
                    }
                }
                active.erase(active.begin(), active.begin() + static_cast<std::ptrdiff_t>(found));
            }
        } else if (active.size() == 1) {
            ControllerRecord& current = active[0];
            // The queue moves only when a frame reaches this point with a single record, so the
            // frame that erases covered ones does not also promote.
            if (!controller.queued.empty()) {
                const ControllerRecord& next = controller.queued.front();
                // The changeover is timed by the mean of the incoming motion's two fades: 0.2 and
                // 0.4 give 0.3, so it starts once the current motion has 0.3 or less left.
                const float average = motion_controller_finite(
                    motion_controller_finite(next.blend.duration + next.blend.reference_duration) *
                    0.5f);
                if (average >= controller.remaining_time(current, groups, graph)) {
                    // This flag and the new record's started flag are read when the next frame
                    // gathers its entries, so both are reported then.
                    current.superseded = true;
                    // next refers to this element and is not to be used once it is moved out and
                    // erased. The push below may likewise leave current dangling.
                    ControllerRecord promoted = std::move(controller.queued.front());
                    controller.queued.erase(controller.queued.begin());
                    promoted.blend.progress = 0.0f;
                    promoted.started = true;
                    active.push_back(std::move(promoted));
                }
            } else if (controller.end_notice) {
                const float average = motion_controller_finite(
                    motion_controller_finite(controller.end_fade_out + controller.end_fade_in) *
                    0.5f);
                if (average >= controller.remaining_time(current, groups, graph)) {
                    // With an empty queue the slot lets a receiver know the motion is about to run
                    // out. It is cleared after delivery so this happens once.
                    if (call_slot(controller, current, 2, hooks, &frame)) unset_slot(current, 2);
                }
            }
        }

        // Collected last, after erasing and promoting, so a record promoted just now is kept
        // although it had no host this frame.
        std::vector<std::uint64_t> keep;
        keep.reserve(active.size());
        for (const ControllerRecord& record : active) keep.push_back(record.id);
        return keep;
    };

    // Both flags are still set here, so receivers called from within the step can neither install
    // a motion nor start another update.
    AnimationPlayer::step(state, graph, skeleton, clips, hosts, elapsed, constraint, survivors);
}

}  // namespace tovik

/*
 * Advances an actor's ladder climb by one frame. run_actor_ladder_body checks its inputs, then a
 * short-lived LadderStep turns stick, slide and dismount input into one outcome: keep moving,
 * start a climb or slide, stop, hold at an end, release from it, dismount or rest. The outcome is
 * remembered in the receiver's motion bits, which the next frame reads back. Positions and
 * channels go through the host, and the free functions below do the rung arithmetic on a snapshot
 * of the actor and its ladder.
 */
#include "ladder_body.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

#include "checked_arithmetic.h"

namespace tovik {

namespace {

constexpr CheckedArithmetic kL{"Ladder value outside finite normal-or-zero domain"};
constexpr float kLargest = std::numeric_limits<float>::max();
constexpr std::uint64_t kClimbChannel = 21;
constexpr std::uint64_t kSlideChannel = 18;

using namespace ladder_bit;

[[noreturn]] void ladder_body_fail(const char* text) {
    throw std::runtime_error(text);
}

float ldiv(float a, float b) {
    kL(a);
    if (kL(b) == 0.0f) ladder_body_fail("Ladder division by zero");
    return kL.div(a, b);
}

float lfmod(float a, float b) {
    if (kL(b) == 0.0f) ladder_body_fail("Ladder division by zero");
    return kL(std::fmod(kL(a), b));
}

void check_metrics(const ActorLadderMetrics& m) {
    if (!(kL(m.spacing) > 0.0f)) ladder_body_fail("Ladder rung spacing must be positive");
    kL(m.bottom_offset);
}

// An unset span has top at the negative largest float and bottom at the largest, so a span missing
// either end counts as unbounded, as does a null view.
bool bounded(const ActorLadderPhysicalView* view) {
    return view != nullptr && view->span->top > -kLargest && view->span->bottom < kLargest;
}

bool ladder_body_action_active(const ActorAnimationReceiverState& r, std::uint32_t action) {
    return (r.action_mask >> action & 1u) != 0;
}

// Yields 0..3. kPhaseLow is the low bit of this field, so testing that bit alone matches phases 1
// and 3.
std::uint32_t receiver_phase(std::uint32_t bits) {
    return bits >> 21 & 3u;
}

// The first two hooks swap their events with the hand: a left-hand climb fires 90 at phase 0.4 and
// 91 at 0.9, a right-hand one the reverse. Event 92 accompanies both points whichever hand leads.
std::vector<MotionPhaseHook> climb_events(bool left, std::uint64_t key) {
    const auto phase = [](float p) { return std::clamp(p, 0.0f, 1.0f); };
    return {{phase(0.9f), phase(0.9f), left ? 91 : 90, key},
            {phase(0.4f), phase(0.4f), left ? 90 : 91, key},
            {phase(0.9f), phase(0.9f), 92, key},
            {phase(0.4f), phase(0.4f), 92, key}};
}

// Holds references to the caller's records for the length of one call; the metrics are the
// defaults, spacing 1 and bottom offset 7.
class LadderStep {
public:
    LadderStep(ActorAnimationReceiverState& receiver, ActorLadderBodyFields& fields,
               const ActorLadderPhysicalView* view, MotionTimingOverride& transition,
               std::uint64_t key, float elapsed, const ActorLadderBodyHost& host)
        : r_(receiver), f_(fields), view_(view), transition_(transition), key_(key),
          elapsed_(elapsed), host_(host) {}

    void run();

private:
    std::uint32_t& bits() { return r_.motion_flags; }
    bool has(std::uint32_t bit) const { return (r_.motion_flags & bit) != 0; }

    // Built afresh for each use, because the motion bits and the ladder root can both change
    // partway through a frame.
    ActorLadderSnapshot snapshot() {
        return make_ladder_snapshot(r_, view_, host_.root_position(ActorRoot::Ladder));
    }
    bool hand() { return choose_ladder_hand(snapshot(), metrics_, false); }

    void settle();
    void release();
    void end_stop(bool at_bottom);
    void start(bool slide, bool up);
    void stop(bool at_end, bool at_bottom);
    void install(bool slider, std::string_view name, std::int32_t base,
                 const std::vector<MotionPhaseHook>& events);

    ActorAnimationReceiverState& r_;
    ActorLadderBodyFields& f_;
    const ActorLadderPhysicalView* view_;
    MotionTimingOverride& transition_;
    std::uint64_t key_;
    float elapsed_;
    const ActorLadderBodyHost& host_;
    ActorLadderMetrics metrics_;
};

void LadderStep::install(bool slider, std::string_view name, std::int32_t base,
                         const std::vector<MotionPhaseHook>& events) {
    const auto& registration = slider ? host_.register_slider : host_.register_blend;
    // The registration is wrapped in a lambda so that it runs after install_ladder_motion has
    // stored the pending timing, not before.
    install_ladder_motion([&] { return registration(name); }, base, events, transition_, key_,
                          host_.play_motion);
}

// Eases the ladder root toward its rung target by the fraction elapsed * 9. With elapsed 1/60 the
// fraction is 0.15, so a root at height 10 with target 12 moves to 10.3. Without a bounded span
// the target is the current root, and the position stays put apart from rounding.
void LadderStep::settle() {
    const Float4 target = ladder_root_target(snapshot(), metrics_, false);
    const Float4 current = host_.root_position(ActorRoot::Ladder);
    const float k = kL.mul(elapsed_, 9.0f);
    Float4 next{};
    for (int i = 0; i < 4; ++i) {
        next[i] = kL.sub(kL.add(kL.mul(target[i], k), kL.add(current[i], 0.0f)),
                         kL.mul(current[i], k));
    }
    next[3] = 1.0f;
    if (bounded(view_)) {
        const ActorLadderSpan& s = *view_->span;
        // The height is kept between bottom + bottom_offset and top. The outer min makes top win
        // if the span is shorter than the offset.
        next[2] = std::min(s.top, std::max(kL.add(s.bottom, metrics_.bottom_offset), next[2]));
    }
    host_.set_root_position(ActorRoot::Ladder, next);
}

// Undoes what end_stop sets: both stop bits go, and channel 21 is driven back from 0 toward 1.
// run() waits on that channel before it starts a new climb.
void LadderStep::release() {
    bits() &= ~(kStoppedBottom | kStoppedTop);
    host_.drive_channel(kClimbChannel, 1.0f, 0.5f, 0.0f, false);
}

// Parks the Edge root at the end of the ladder and marks the stop. With bottom 0 the Edge root
// goes to height 6, one below the lowest ladder root height of 7; at the top it goes to the span's
// top exactly. An unbounded span has no end, so nothing changes.
void LadderStep::end_stop(bool at_bottom) {
    if (!bounded(view_)) return;
    const ActorLadderSpan& s = *view_->span;
    Float4 p = host_.root_position(ActorRoot::Edge);
    if (at_bottom) {
        p[2] = kL.sub(kL.add(s.bottom, metrics_.bottom_offset), 1.0f);
        host_.set_root_position(ActorRoot::Edge, p);
        bits() |= kStoppedBottom;
    } else {
        p[2] = s.top;
        host_.set_root_position(ActorRoot::Edge, p);
        bits() |= kStoppedTop;
    }
    host_.drive_channel(kClimbChannel, 0.0f, 0.5f, 0.0f, false);
}

// Begins a slide or a climb, and settles in the same frame. The slide path clears the end stops
// through release(); the climb path does not, so run() calls it for a climb only when neither stop
// bit is set.
void LadderStep::start(bool slide, bool up) {
    r_.set_action_priority(14, false);
    if (view_ != nullptr) raise_motion_priority(view_->motion_priority, 8);
    if (slide) {
        install(true, "sliderLadderSlide", 85, {});
        bits() = (bits() | kSliding) & ~(kClimbingUp | kClimbingDown);
        release();
    } else {
        const bool left = hand();
        const char* name = up ? (left ? "blendLadderClimbUp_LeftHand"
                                      : "blendLadderClimbUp_RightHand")
                              : (left ? "blendLadderClimbDown_LeftHand"
                                      : "blendLadderClimbDown_RightHand");
        // The clip name and the phase hooks must come from the same `left`, or the hook events
        // would belong to the other hand.
        install(false, name, 80, climb_events(left, key_));
        bits() = up ? (bits() | kClimbingUp) & ~kClimbingDown
                    : (bits() | kClimbingDown) & ~kClimbingUp;
    }
    // The grip bits let run() stop the current motion, so a new motion begins without them.
    bits() &= ~(kGripLeft | kGripRight);
    settle();
}

// Ends a climb or slide on the hand that suits the current height. `at_end` also enters the end
// stop, and `at_bottom` then says which end.
void LadderStep::stop(bool at_end, bool at_bottom) {
    f_.frame_flags |= 1u;
    r_.set_action_priority(14, false);
    if (view_ != nullptr) lower_motion_priority(view_->motion_priority, 1u << 8);
    const bool left = hand();
    // The hand is chosen once, before settle() moves the root, so the stop bit and the clip name
    // agree.
    bits() = left ? (bits() | kStopLeft) & ~kStopRight : (bits() | kStopRight) & ~kStopLeft;
    install(true, left ? "sliderLadderClimbStop_LeftHand" : "sliderLadderClimbStop_RightHand",
            75, {});
    if (at_end) end_stop(at_bottom);
    settle();
}

// Runs the tests in order, and the first branch that returns decides the frame. The order matters:
// motion that may continue comes first, then new motions, then stops, dismounts and end handling,
// with resting on a rung last.
void LadderStep::run() {
    host_.prepare();
    if (has(kReleasePending)) {
        const ActorLadderChannel ch = host_.channel(kClimbChannel);
        // After a release from an end, channel 21 rises toward 1. Once it reaches 0.6 a grip bit
        // is set for the current hand, which allows the stop branch below to act again.
        if (kL(ch.value) >= 0.6f) {
            bits() |= hand() ? kGripLeft : kGripRight;
            bits() &= ~kReleasePending;
        }
    }
    if (ladder_body_action_active(r_, 12)) return;
    // Action 15 bypasses input handling; the root still eases toward its rung unless the low phase
    // bit is set.
    if (ladder_body_action_active(r_, 15)) {
        if (!has(kPhaseLow)) settle();
        return;
    }

    // The input, from the slide weight of the last frame.
    kL(f_.stick);
    kL(f_.slide_weight);
    const bool present = view_ != nullptr;
    const bool descend_blocked = present && view_->span->descent_blocked;
    const bool ascend_blocked = present && view_->span->ascent_blocked;
    // Inside the side exit zone, with action 13 active, a stick of 0.4 is ignored and one of 0.6
    // climbs.
    const bool hold = present && view_->span->side_exit_zone && ladder_body_action_active(r_, 13) &&
                      std::fabs(f_.stick) < 0.5f;
    bool slide = false, up = false, down = false;
    // A slide outlasts its button while the weight is above 0.75: at full weight, falling at 2 per
    // unit of elapsed, that is 0.125. A blocked descent here leaves all three requests false; it
    // does not turn into a climb.
    if ((f_.slide_held || f_.slide_weight > 0.75f) && !f_.dismount_requested) {
        slide = !descend_blocked;
    } else {
        up = f_.stick > 0.0f && !hold && !f_.dismount_requested && !ascend_blocked;
        down = f_.stick < 0.0f && !hold && !f_.dismount_requested && !descend_blocked;
    }
    // True when nothing is requested or when the request differs from the motion already recorded
    // in the bits.
    const bool change = (!slide && !up && !down) || (up && !has(kClimbingUp)) ||
                        (down && !has(kClimbingDown)) || (slide && !has(kSliding));

    bool at_top = false, at_bottom = false;
    if (bounded(view_)) {
        const ActorLadderSpan& s = *view_->span;
        const float refh = kL(view_->reference[2]);
        const float z = kL(host_.root_position(ActorRoot::Ladder)[2]);
        const float reach = kL.mul(1.5f, metrics_.spacing);
        const float low = kL.add(kL(s.bottom), metrics_.bottom_offset);
        // Root targets lie an even number of rungs from the reference, so an end on an odd rung
        // needs its own stop. With spacing 1, reference 0 and top 11, a root at 10 is within 1.5
        // and counts as at the top; with top 12 the parity is even and it does not.
        at_top = kL.sub(kL(s.top), z) < reach && ladder_rung_parity_odd(s.top, refh, metrics_);
        at_bottom = kL.sub(z, low) < reach && ladder_rung_parity_odd(low, refh, metrics_);
    }

    if (ladder_channel_arrived(host_.channel(kClimbChannel), 0.2f)) host_.rung_contact();

    const float elapsed = elapsed_;
    // kSliding is still the previous outcome here, so the frame that starts a slide publishes
    // weight 0 and the rise begins on the next one.
    if (has(kSliding)) {
        f_.slide_weight = f_.slide_held
                              ? std::min(kL.add(f_.slide_weight, elapsed), 1.0f)
                              : std::max(kL.sub(f_.slide_weight, kL.mul(2.0f, elapsed)), 0.0f);
    } else {
        f_.slide_weight = 0.0f;
    }
    host_.set_channel(kSlideChannel, f_.slide_weight);

    const bool a13 = ladder_body_action_active(r_, 13);
    const bool a14 = ladder_body_action_active(r_, 14);
    // These are sampled after the pending release was handled, so a grip granted above already
    // counts in this frame.
    const bool stopped = has(kStoppedBottom) || has(kStoppedTop);
    const bool grips = has(kGripLeft) || has(kGripRight);
    const bool move_free = (up && !at_top) || (down && !at_bottom);
    const bool pushing_end = (up && at_top) || (down && at_bottom);

    // A climb already under way in the wanted direction needs neither a new motion nor settling;
    // leftover grips are dropped so the stop branch cannot interrupt it.
    if (!a13 && ((up && !at_top && has(kClimbingUp)) || (down && !at_bottom && has(kClimbingDown)))) {
        bits() &= ~(kGripLeft | kGripRight);
        return;
    }
    if (!a13 && slide) {
        if (!has(kSliding)) {
            start(true, false);
        } else {
            bits() &= ~(kGripLeft | kGripRight);
        }
        return;
    }
    // With action 13 active the slide motion is started even if kSliding is still set from before.
    if (a13 && slide) {
        start(true, false);
        return;
    }
    if (move_free && a13 && receiver_phase(bits()) != 2 && !stopped) {
        // After release() this holds the new climb back until channel 21 has passed 0.4. Below
        // that the frame falls through to the later tests.
        if (kL(host_.channel(kClimbChannel).value) > 0.4f) {
            start(false, up);
            return;
        }
    }
    // A climb with no grip bit is not cut short here when the stick is let go; a slide can be
    // stopped at once.
    if (a14 && (has(kSliding) || grips) && (change || pushing_end)) {
        stop(pushing_end, at_bottom);
        return;
    }
    // A dismount request forces slide, up and down to false, which makes `change` true. So while
    // action 14 is active with a slide or a grip, the stop above runs first and the request stays
    // set for a later frame.
    if (f_.dismount_requested) {
        f_.frame_flags |= 1u;
        host_.dismount();
        f_.dismount_requested = 0;
        settle();
        return;
    }
    // Pushing away from the held end does not climb yet. It clears the stop and starts the
    // channel; kReleasePending stays set until a later frame grants the grip.
    if ((up && has(kStoppedBottom)) || (down && has(kStoppedTop))) {
        f_.frame_flags |= 1u;
        bits() |= kReleasePending;
        release();
        settle();
        return;
    }
    // Reaches an end from rest: no stop motion is installed, just the end stop itself.
    if (pushing_end && !stopped && !has(kPhaseLow) && a13) {
        f_.frame_flags |= 1u;
        end_stop(at_bottom);
        settle();
        return;
    }
    if (a14) return;
    f_.frame_flags |= 1u;
    settle();
}

}  // namespace

// The source names do not match the target names, so the pairing goes by position. The order of
// the ten bytes must stay as it is, because contact() and the exit kinds rely on it.
ActorLadderSpan ladder_span_from_edges(const ActorEdgeLadderSummary& ladder) {
    ActorLadderSpan s;
    s.top = ladder.ladder_high_z;
    s.bottom = ladder.ladder_low_z;
    // Keeps the float's bit pattern, not its value: 1.0 would be stored as 0x3F800000.
    s.unread = std::bit_cast<std::uint32_t>(ladder.ladder_top_z);
    s.descent_blocked = ladder.ladder_near_top;
    s.ascent_blocked = ladder.ladder_at_top;
    s.bottom_exit = ladder.ladder_step;
    s.side_exit_zone = ladder.ladder_top_found;
    s.top_exit = ladder.ladder_level;
    s.left_exit = ladder.ladder_hand_a;
    s.right_exit = ladder.ladder_hand_b;
    s.contact_7 = ladder.ladder_hand_none;
    s.cancel_allowed = ladder.ladder_bottom_found;
    s.contact_9 = ladder.ladder_marked;
    return s;
}

std::uint8_t ActorLadderSpan::contact(std::uint8_t index) const {
    // Exit kinds index this array: 2 reads bottom_exit, 3 side_exit_zone and 4 top_exit.
    const std::uint8_t bytes[10] = {descent_blocked, ascent_blocked, bottom_exit, side_exit_zone,
                                    top_exit,        left_exit,      right_exit,  contact_7,
                                    cancel_allowed,  contact_9};
    if (index >= 10) ladder_body_fail("Ladder dismount: exit kind +3518 outside the contact bytes");
    return bytes[index];
}

// A null view leaves `present` at 0 and both heights at 0, which look like real heights, so
// readers must test `present` first.
ActorLadderSnapshot make_ladder_snapshot(const ActorAnimationReceiverState& receiver,
                                         const ActorLadderPhysicalView* view, const Float4& root) {
    ActorLadderSnapshot s;
    if (view != nullptr) {
        s.top = view->span->top;
        s.bottom = view->span->bottom;
        s.reference_height = view->reference[2];
        s.descent_blocked = view->span->descent_blocked;
        s.ascent_blocked = view->span->ascent_blocked;
        s.side_exit_zone = view->span->side_exit_zone;
        s.present = 1;
        s.reference = view->reference;
    }
    s.root = root;
    s.motion_bits = receiver.motion_flags;
    return s;
}

// Counts rungs between the two heights and takes the remainder by 2. Height 13 over reference 10
// at spacing 1 gives 3, remainder 1, so odd; 12 gives even. Exactly half a rung off is not odd.
// The distance is absolute, so heights below the reference work too.
bool ladder_rung_parity_odd(float height, float reference_height,
                            const ActorLadderMetrics& metrics) {
    const float scaled =
        kL.mul(kL(std::fabs(kL.sub(height, reference_height))), ldiv(1.0f, metrics.spacing));
    const float r = lfmod(scaled, 2.0f);
    return r > 0.5f && r < 1.5f;
}

// Rounds the distance from the reference to whole rung pairs; an even count means left. At spacing
// 1, a root 2 above gives 1, right, and one 4 above gives 2, left. Without a ladder the answer is
// left and `invert` has no effect.
bool choose_ladder_hand(const ActorLadderSnapshot& snapshot, const ActorLadderMetrics& metrics,
                        bool invert) {
    check_metrics(metrics);
    if (!snapshot.present) return true;
    const float d = kL(std::fabs(kL.sub(kL(snapshot.root[2]), kL(snapshot.reference_height))));
    const float n = kL(std::floor(kL.add(ldiv(d, kL.mul(2.0f, metrics.spacing)), 0.5f)));
    const float p = lfmod(n, 2.0f);
    bool left = p < 0.999f;
    if (invert && (snapshot.motion_bits & (kStoppedBottom | kStoppedTop)) != 0) left = !left;
    return left;
}

Float4 ladder_root_target(const ActorLadderSnapshot& snapshot, const ActorLadderMetrics& metrics,
                          bool unsnapped) {
    check_metrics(metrics);
    for (float c : snapshot.root) kL(c);
    // With no ladder or an unset end there is nothing to snap to, so the caller gets its own root
    // back.
    if (!snapshot.present || !(snapshot.top > -kLargest) || !(snapshot.bottom < kLargest)) {
        return snapshot.root;
    }
    for (float c : snapshot.reference) kL(c);
    const float refh = kL(snapshot.reference_height);
    // The two must be exactly equal. make_ladder_snapshot copies both from one value; a snapshot
    // filled by hand has to do the same.
    if (snapshot.reference[2] != refh) {
        ladder_body_fail("Ladder reference position disagrees with physical reference height");
    }
    // Nearest multiple of 2 above or below the reference: a root 20.6 above gives 20.
    float n = kL.mul(
        kL(std::floor(kL.add(ldiv(kL.sub(snapshot.root[2], refh), 2.0f), 0.5f))), 2.0f);
    float lo = kL.sub(kL.add(kL(snapshot.bottom), metrics.bottom_offset), refh);
    float hi = kL.sub(kL(snapshot.top), refh);
    if (!unsnapped) {
        // Limits are moved to even offsets with half a rung of slack. With reference 0, bottom 0
        // and top 21, lo goes from 7 to 8 and hi from 21 to 20, so a root at 6 is sent to 8.
        // Unsnapped it would be sent to 7.
        lo = kL.mul(kL(std::ceil(ldiv(kL.sub(lo, kL.mul(0.5f, metrics.spacing)), 2.0f))), 2.0f);
        hi = kL.mul(kL(std::floor(ldiv(kL.add(kL.mul(0.5f, metrics.spacing), hi), 2.0f))), 2.0f);
    }
    // If no even rung fits in the span, hi falls below lo and n is left unlimited.
    if (hi >= lo) {
        if (n > hi) {
            n = hi;
        } else if (n < lo) {
            n = lo;
        }
    }
    return {snapshot.reference[0], snapshot.reference[1], kL.add(refh, n), snapshot.reference[3]};
}

// True on the one frame that crosses into the threshold. With target 1 and threshold 0.2, going
// from 0.7 to 0.85 counts; on the next frame the previous value is already inside, so it does not.
bool ladder_channel_arrived(const ActorLadderChannel& channel, float threshold) {
    kL(channel.previous);
    kL(channel.value);
    kL(channel.target);
    if (kL(threshold) < 0.0f) ladder_body_fail("Ladder arrival threshold must be nonnegative");
    return kL(std::fabs(kL.sub(channel.target, channel.value))) <= threshold &&
           kL(std::fabs(kL.sub(channel.target, channel.previous))) > threshold;
}

void install_ladder_motion(const std::function<ActorMotionRegistration()>& registration,
                           std::int32_t base, const std::vector<MotionPhaseHook>& timed_events,
                           MotionTimingOverride& transition, std::uint64_t actor_key,
                           const std::function<void(const MotionRequest&, MotionInstallMode)>&
                               play_motion) {
    // The min makes the second argument -0.2.
    transition = make_ledge_timing(0.2f, std::min(0.2f, -0.2f));
    const ActorMotionRegistration motion = registration();
    // Leaving here keeps the timing pending in `transition`.
    if (!motion.has_node) return;
    // Copied before the reset, which empties the optional and marks the timing as used.
    const MotionTiming timing = *transition;
    transition.reset();
    MotionRequest request = build_ledge_motion_request(
        motion, timing, MotionEventBindings{base, base + 1, -1, base + 2, -1, base + 3, base + 4},
        actor_key);
    request.phase_hooks = timed_events;
    play_motion(request, MotionInstallMode::crossfade);
}

void run_actor_ladder_body(ActorAnimationReceiverState& receiver, ActorLadderBodyFields& fields,
                           const ActorLadderPhysicalView* view, MotionTimingOverride& transition,
                           std::uint64_t actor_key, float elapsed,
                           const ActorLadderBodyHost& host) {
    // Checked before any state is touched, since an empty std::function would otherwise throw
    // midway through a frame.
    if (!host.prepare || !host.channel || !host.set_channel || !host.drive_channel ||
        !host.root_position || !host.set_root_position || !host.rung_contact || !host.dismount ||
        !host.register_slider || !host.register_blend || !host.play_motion) {
        ladder_body_fail("Ladder body requires complete host services");
    }
    if (kL(elapsed) < 0.0f || actor_key == 0) {
        ladder_body_fail("Ladder body configuration outside bounded domain");
    }
    // A null view is allowed and means no ladder data: the ends are then never reached and nothing
    // is blocked. A view that is given must be complete.
    if (view != nullptr && (view->span == nullptr || view->motion_priority == nullptr)) {
        ladder_body_fail("Ladder body physical view is incomplete");
    }
    LadderStep(receiver, fields, view, transition, actor_key, elapsed, host).run();
}

}  // namespace tovik

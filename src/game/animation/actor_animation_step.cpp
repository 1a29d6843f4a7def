/*
 * Runs one animation step as a fixed sequence of snapshot, decision and patch. Mode bits come
 * first, then navigation if it is needed, facing, the pair latch with its notifications, and
 * finally the part belonging to the current action. State passes between the stages through the
 * host: each stage takes a new snapshot, so it can see what earlier patches and continuations
 * changed. Only the step duration and the special case are held fixed along the way.
 */
#include "actor_animation_step.h"

#include <cmath>
#include <stdexcept>

#include "actor_animation_producers.h"

namespace tovik {
namespace {

bool actor_animation_step_bit(std::uint32_t word, unsigned n) {
    return ((word >> n) & 1u) != 0;
}

// The accumulation of the step's end, with the step's own messages.
float accumulation_after(const ActorAnimationSnapshot& s, const ActorAnimationTuning& tuning,
                         float elapsed) {
    const Float4 motion = {s.motion_x, s.motion_y, s.motion_z, s.motion_w};
    // The sum is discarded; it is computed so that a motion value outside the domain throws before
    // the tuning and accumulation checks.
    actor_add(actor_add(actor_square(motion[0]), actor_square(motion[1])), actor_square(motion[2]));
    if (!std::isfinite(tuning.duration) || !(tuning.duration > 0.0f)) {
        throw std::runtime_error("Actor tuning is not initialized");
    }
    // Also computed only for its checks. With duration 2 and elapsed 0.1 the step is 0.05.
    actor_mul(actor_div(1.0f, tuning.duration), elapsed);
    // Written as a negated range test so that a NaN is refused too.
    if (!(s.accumulation >= 0.0f && s.accumulation <= 1.0f)) {
        throw std::runtime_error("Actor accumulation outside unit interval");
    }
    return stepped_accumulation(s.accumulation, motion, elapsed, tuning.duration,
                                s.accumulate_enabled != 0);
}

// Keeps references to the host and tuning, so both must outlive the run.
class StepRun {
public:
    StepRun(const ActorAnimationStepHost& host, const ActorAnimationTuning& tuning)
        : host_(host), tuning_(tuning) {}

    void run() {
        const ActorAnimationSnapshot first = host_.snapshot();
        elapsed_ = first.elapsed;

        ActorAnimationPatch mode;
        // 0xe7 clears bits 0 to 2 and 5 to 7, which this step builds anew. Bits 3 and 4 keep their
        // old state until the later patches that own them. Action 5 takes precedence over the
        // latches, while action 2 adds to them: with both latches set it gives 0xa0.
        mode.clear_a = 0xe7;
        if (first.action == 5) {
            mode.set_a = 0x40;
        } else if (first.latch_a != 0 && first.latch_b != 0) {
            mode.set_a = 0x80;
        }
        if (first.action == 2) mode.set_a |= 0x20;
        host_.apply_patch(mode);

        const ActorAnimationSnapshot s2 = snapshot();
        // Navigation runs when it is busy without a ready pair, or whenever it is not ready. The
        // mode patch has already been applied if the callback turns out to be absent.
        if ((s2.navigation_busy != 0 && s2.pair_ready == 0) || s2.navigation_ready == 0) {
            if (!host_.continue_navigation) {
                throw std::runtime_error("Actor navigation continuation is unresolved");
            }
            host_.continue_navigation(elapsed_);
        }

        const ActorAnimationSnapshot s3 = snapshot();
        // Taken once, before the facing patch, and handed to both locomotion passes so that they
        // agree even if a patch in between changes the flags it depends on.
        special_ = actor_animation_special(s3);
        FacingOutput facing = produce_facing(s3);
        ActorAnimationPatch facing_patch;
        facing_patch.commands = std::move(facing.commands);
        facing_patch.approach_step = facing.approach_step;
        host_.apply_patch(facing_patch);

        const ActorAnimationSnapshot s4 = snapshot();
        ActorAnimationPatch latch;
        latch.clear_a = 0x10;
        latch.raise_latch = s4.latch_a != 0 && s4.pair_ready != 0 && s4.navigation_ready != 0;
        if ((latch.raise_latch && s4.pair_latch != 0) ||
            actor_animation_step_bit(s4.motion_flags, 1))
            latch.set_a = 0x10;
        host_.apply_patch(latch);

        // s4 predates the latch patch, so a change that patch makes to bit 4 is not reported here.
        // A rise sends codes 2 and 3, a fall 4 and 5, and an unchanged bit sends nothing.
        if (actor_animation_step_bit(s4.mode_flags, 4) !=
            actor_animation_step_bit(s4.previous_mode_flags, 4)) {
            const bool raised = actor_animation_step_bit(s4.mode_flags, 4);
            notify(raised ? 2 : 4);
            notify(raised ? 3 : 5);
        }

        const ActorAnimationSnapshot s5 = snapshot();
        ActorAnimationPatch flags;
        flags.clear_a = 8;
        if (actor_animation_step_bit(s5.motion_flags, 0)) flags.set_a = 8;
        flags.clear_bit0 = s5.latch_a != 0;
        host_.apply_patch(flags);

        // Locomotion and the neutral actions patch the accumulation themselves and return false;
        // stepping it here as well would count the same time twice.
        if (action_step()) accumulate();
    }

private:
    // Overwrites the duration with the one read at the start, so every stage works with the same
    // elapsed time whatever the host reports later.
    ActorAnimationSnapshot snapshot() const {
        ActorAnimationSnapshot s = host_.snapshot();
        s.elapsed = elapsed_;
        return s;
    }

    void notify(std::int32_t code) const {
        ActorAnimationEvent event;
        event.kind = 0;
        // Read afresh for each event, because the host may have changed the target while handling
        // the previous one.
        event.target = snapshot().event_target;
        event.code = code;
        host_.emit_event(event);
    }

    // Runs the action's own part; true when the accumulation patch follows.
    bool action_step() const {
        const ActorAnimationSnapshot s6 = snapshot();
        const std::uint32_t k = s6.action;
        const bool neutral_action = k == 7 || k == 8;
        // The paired test comes before the others but excludes actions 7, 8 and 16. With extra
        // flag 0x40, action 2 goes to the paired continuation while action 7 still goes to
        // neutral.
        const bool paired = !neutral_action && k != 16 && (s6.extra_flags & 0x48u) != 0;
        const bool ordinary =
            k == 0 || k == 2 || neutral_action || k == 16 || (s6.action_flags & 0x8000020u) != 0;
        if (paired) {
            if (!host_.continue_paired) {
                throw std::runtime_error("Actor paired continuation is unresolved");
            }
            host_.continue_paired();
            return true;
        }
        if (k == 16) {
            if (!host_.continue_ladder) {
                throw std::runtime_error("Actor ladder continuation is unresolved");
            }
            host_.continue_ladder(elapsed_);
            return true;
        }
        // Reached, for example, by action 3 without action flags 0x8000020. Actions 7 and 8 count
        // as ordinary so that they get past this test to their own branch.
        if (!ordinary) {
            LocomotionOutput n = produce_neutral(s6, tuning_, s6.approach_step, {});
            ActorAnimationPatch patch;
            patch.commands = std::move(n.commands);
            patch.set_a = k != 1 ? 1u : 0u;
            patch.smoothed_motion = Float4{};
            host_.apply_patch(patch);
            return true;
        }
        if (neutral_action) {
            neutral(s6);
            return false;
        }
        locomotion(s6);
        return false;
    }

    // The two neutral actions: channels at rest, channel 6 leaning towards a
    // side the actor is pushed to.
    void neutral(const ActorAnimationSnapshot& s6) const {
        NeutralFlags keep;
        // Channel 6 gets its own command below, so the producer is told to leave it alone.
        keep.keep_channel_6 = true;
        LocomotionOutput n = produce_neutral(s6, tuning_, s6.approach_step, keep);
        ActorAnimationPatch patch;
        patch.commands = std::move(n.commands);
        patch.smoothed_motion = Float4{};
        if (s6.move_amount == 0.0f) patch.set_a = 1;
        float side = 0.5f;
        // The comparison is strict: at -0.75 exactly the channel stays centred on 0.5, while -0.8
        // with latch_a and side flag 10 sends it to 0.
        if (s6.motion_x < -0.75f && s6.latch_a != 0 &&
            actor_animation_step_bit(s6.side_flags, 10)) {
            side = 0.0f;
            patch.set_b = 0x100;
        } else if (s6.motion_x > 0.75f && s6.latch_a != 0 &&
                   actor_animation_step_bit(s6.side_flags, 11)) {
            side = 1.0f;
            patch.set_b = 0x200;
        } else {
            patch.clear_b = 0x300;
        }
        patch.commands.push_back({2, 6, side, tuning_.timings[2], 3.0f, false});
        patch.accumulation = accumulation_after(s6, tuning_, elapsed_);
        host_.apply_patch(patch);
    }

    void locomotion(const ActorAnimationSnapshot& s6) const {
        const bool moving = s6.move_amount != 0.0f;
        // The first pass publishes motion and side while moving, or smoothed motion and
        // accumulation at rest. The second pass publishes the latter two in either case.
        LocomotionOutput r1 = produce_locomotion(s6, tuning_, 1, special_, s6.approach_step);
        ActorAnimationPatch first;
        first.commands = std::move(r1.commands);
        first.set_a = r1.mode_bits;
        if (moving) {
            first.motion = r1.motion;
            first.side = r1.side;
        } else {
            first.smoothed_motion = r1.smoothed_motion;
            first.accumulation = r1.accumulation;
            first.set_bit0 = s6.latch_a != 0 && actor_animation_step_bit(s6.mode_flags, 3);
        }
        host_.apply_patch(first);

        // The fresh snapshot is taken only for a moving actor whose trigger fired, and any of the
        // low four mask bits suppresses the event.
        if (moving && r1.trigger && (snapshot().event_mask & 0xfu) == 0) {
            // The target callback runs before the snapshot, so the event value and extra include
            // any change it makes.
            const std::uint64_t target = host_.event_target();
            const ActorAnimationSnapshot s = snapshot();
            if (!std::isfinite(s.event_value)) {
                throw std::runtime_error(
                    "Actor animation value outside finite normal-or-zero domain");
            }
            ActorAnimationEvent event;
            event.kind = 1;
            event.target = target;
            event.code = 3;
            event.value = s.event_value;
            event.extra = s.event_extra;
            host_.emit_event(event);
        }

        // Pass two must start from a new snapshot to see the first pass's patch and whatever the
        // event handler did.
        const ActorAnimationSnapshot s7 = snapshot();
        LocomotionOutput r2 = produce_locomotion(s7, tuning_, 2, special_, s7.approach_step);
        ActorAnimationPatch second;
        second.commands = std::move(r2.commands);
        second.set_a = r2.mode_bits;
        second.smoothed_motion = r2.smoothed_motion;
        second.accumulation = r2.accumulation;
        host_.apply_patch(second);
    }

    void accumulate() const {
        ActorAnimationPatch patch;
        patch.accumulation = accumulation_after(snapshot(), tuning_, elapsed_);
        host_.apply_patch(patch);
    }

    const ActorAnimationStepHost& host_;
    const ActorAnimationTuning& tuning_;
    float elapsed_ = 0.0f;
    bool special_ = false;
};

}  // namespace

void run_actor_animation_step(const ActorAnimationStepHost& host,
                              const ActorAnimationTuning& tuning) {
    // Checked before the first patch, so this failure leaves the actor untouched.
    if (!host.snapshot || !host.apply_patch || !host.emit_event || !host.event_target) {
        throw std::runtime_error("Actor animation requires explicit synchronous host callbacks");
    }
    StepRun(host, tuning).run();
}

}  // namespace tovik

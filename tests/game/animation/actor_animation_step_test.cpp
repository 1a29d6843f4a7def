// The actor animation step against a recording host that applies every
// patch to its own actor state, so the next snapshot sees it, and logs every
// callback in order.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "actor_animation_fixture.h"
#include "actor_animation_step.h"
#include "error_text.h"

namespace tovik::actor_step_tests {
namespace {

using test::error_of;

// The actor as the actor simulation would keep it for one step.
struct RecordingActor {
    // A copy of this state is what each snapshot returns, so any change apply makes here is
    // visible to the rest of the same step.
    ActorAnimationSnapshot state;
    std::uint32_t mode_word = 0;  // the word the patches change this step
    // Like mode_word and latch_raised, this word lies outside state, so patches to it are recorded
    // here but do not show up in later snapshots.
    std::uint32_t aux_word = 0;
    bool latch_raised = false;
    // The answer of the event_target callback. It is separate from state.event_target, so a test
    // can tell by the number which of the two an event was addressed with.
    std::uint64_t target = 77;
    std::vector<std::string> log;
    std::vector<ActorAnimationPatch> patches;
    std::vector<ActorAnimationEvent> events;
    // Shared by the ladder and navigation callbacks, in call order. The paired callback takes no
    // elapsed time and adds nothing here.
    std::vector<float> continuation_elapsed;
    // Counts over the whole life of the actor and is not reset between runs, so a second run on
    // the same actor gets later_elapsed from its very first snapshot.
    int snapshots = 0;
    float later_elapsed = 0.0f;  // when non-zero, reported after the first snapshot

    // Plays a patch into the actor: channel commands first, in their given order, so two commands
    // for one channel build on each other, then the words, then the optional fields. An absent
    // optional leaves the old value in place.
    void apply(const ActorAnimationPatch& p) {
        for (const AnimationChannelCommand& c : p.commands) {
            // Kind 3 is a selector and moves no channel. The index test keeps a command for a
            // higher channel from writing past the two arrays.
            if (c.kind == 3 || c.index >= kActorAnimationChannels) continue;
            float& value = state.channel_values[c.index];
            float& target_value = state.channel_targets[c.index];
            if (c.kind == 0) {
                // Kind 0 is a jump: value and target both land on c.a at once.
                value = target_value = c.a;
            } else if (c.kind == 1) {
                // Kind 1 is a limited step towards c.a, at most c.b either way. With value 0.5,
                // c.a 0 and c.b 0.1875 the difference -0.5 is clamped to -0.1875 and the value
                // becomes 0.3125. std::clamp needs c.b not to be negative.
                value += std::clamp(c.a - value, -c.b, c.b);
                // The target follows the stepped value, not c.a, so no remaining distance is left
                // between the two.
                target_value = value;
            } else if (c.kind == 2) {
                // Kind 2 moves the target alone; the value stays where it was.
                target_value = c.a;
            }
        }
        mode_word = patched_mode_word(mode_word, p);
        state.motion_flags = patched_motion_flags(state.motion_flags, p);
        if (p.raise_latch) latch_raised = true;
        // Clearing comes before setting, so a patch that asks for both leaves bit 0 set.
        if (p.clear_bit0) aux_word &= ~1u;
        if (p.set_bit0) aux_word |= 1u;
        if (p.approach_step) state.approach_step = *p.approach_step;
        if (p.accumulation) state.accumulation = *p.accumulation;
        if (p.motion) {
            state.motion_x = (*p.motion)[0];
            state.motion_y = (*p.motion)[1];
            state.motion_z = (*p.motion)[2];
            state.motion_w = (*p.motion)[3];
        }
        if (p.smoothed_motion) state.smoothed_motion = *p.smoothed_motion;
        if (p.side) state.side = *p.side;
    }

    // Every callback captures this actor by pointer. The actor must outlive the host and stay at
    // its address; a copied actor needs its own host, since the old one would still write to the
    // first.
    ActorAnimationStepHost host() {
        ActorAnimationStepHost h;
        h.snapshot = [this] {
            log.push_back("snapshot");
            ActorAnimationSnapshot s = state;
            // The counter is read before it is raised, so the first snapshot keeps state.elapsed
            // and the later ones get the replacement. Only the copy is altered; state.elapsed
            // itself stays.
            if (snapshots++ > 0 && later_elapsed != 0.0f) s.elapsed = later_elapsed;
            return s;
        };
        h.apply_patch = [this](const ActorAnimationPatch& p) {
            log.push_back("patch");
            // The patch is stored as it was received, before apply changes the state, so tests can
            // check the request and its effect separately.
            patches.push_back(p);
            apply(p);
        };
        h.emit_event = [this](const ActorAnimationEvent& e) {
            log.push_back("event " + std::to_string(e.code));
            events.push_back(e);
        };
        h.event_target = [this] {
            log.push_back("event_target");
            return target;
        };
        h.continue_ladder = [this](float e) {
            log.push_back("ladder");
            continuation_elapsed.push_back(e);
        };
        h.continue_paired = [this] { log.push_back("paired"); };
        h.continue_navigation = [this](float e) {
            log.push_back("navigation");
            continuation_elapsed.push_back(e);
        };
        return h;
    }
};

ActorAnimationTuning tuning() {
    // Returned by value, so a test can spoil one field of its own copy, such as a zero duration,
    // without touching the other tests.
    return test::indexed_actor_tuning();
}

// An ordinary actor standing still, navigation settled.
RecordingActor resting_actor() {
    RecordingActor a;
    ActorAnimationSnapshot& s = a.state;
    s.elapsed = 0.1f;
    // Channels start midway so that movement up or down would show; 4 and 11 start at zero.
    // Targets are then copied from the values, so this must come after the single channels are
    // set.
    s.channel_values.fill(0.5f);
    s.channel_values[4] = 0.0f;
    s.channel_values[11] = 0.0f;
    s.channel_targets = s.channel_values;
    s.accumulation = 0.5f;
    // Together with navigation_busy left unset this keeps the navigation continuation out of the
    // log, which kUpToAction relies on.
    s.navigation_ready = 1;
    s.event_value = 1.25f;
    s.event_extra = -9;
    // All eight low bits start set, so a bit that a patch clears can be told from one that it
    // never touched.
    a.mode_word = 0xff;
    return a;
}

// The calls common to a run without navigation or mode notifications. The four patches are mode,
// facing, latch and flag, at patches[0] to patches[3]; whatever the action adds therefore starts
// at patches[4].
const std::vector<std::string> kUpToAction = {"snapshot", "patch",    "snapshot", "snapshot",
                                              "patch",    "snapshot", "patch",    "snapshot",
                                              "patch",    "snapshot"};

std::vector<std::string> after_action(std::initializer_list<std::string> rest) {
    std::vector<std::string> log = kUpToAction;
    log.insert(log.end(), rest);
    return log;
}

TEST(ActorAnimationStep, AtRestAppliesTwoLocomotionPatches) {
    RecordingActor a = resting_actor();
    a.later_elapsed = 9.0f;  // every decision uses the first snapshot's elapsed time
    run_actor_animation_step(a.host(), tuning());
    EXPECT_EQ(a.log, after_action({"patch", "snapshot", "patch"}));
    EXPECT_TRUE(a.events.empty());
    // An assertion rather than an expectation, because the lines below index up to patches[5] and
    // must not run on a shorter list.
    ASSERT_EQ(a.patches.size(), 6u);
    // Mode, facing, latch and flag patches.
    EXPECT_EQ(a.patches[0].clear_a, 0xe7u);
    EXPECT_EQ(a.patches[0].set_a, 0u);
    // This is 0.1875, taken from the first snapshot's 0.1. The 9.0 of the later snapshots would
    // give 16.875.
    EXPECT_FLOAT_EQ(*a.patches[1].approach_step, 1.875f * 0.1f);
    EXPECT_EQ(a.patches[2].clear_a, 0x10u);
    EXPECT_FALSE(a.patches[2].raise_latch);
    EXPECT_EQ(a.patches[3].clear_a, 8u);
    // The first locomotion pass starts with the selector and carries the
    // smoothing and accumulation at rest; the second ends with channel 4.
    const ActorAnimationPatch& r1 = a.patches[4];
    ASSERT_FALSE(r1.commands.empty());
    EXPECT_EQ(r1.commands[0].kind, 3);
    EXPECT_EQ(r1.set_a, 1u);
    EXPECT_TRUE(r1.smoothed_motion.has_value());
    // One pass takes 0.05 off, giving 0.45. The second pass sees that value through its own
    // snapshot and ends at 0.4.
    EXPECT_FLOAT_EQ(*r1.accumulation, 0.5f - 0.1f / 2.0f);
    EXPECT_FALSE(r1.motion.has_value());
    // The facing patch's step reaches the producers: channel 11's step.
    for (const auto& c : r1.commands) {
        if (c.kind == 1) {
            EXPECT_FLOAT_EQ(c.b, 0.1875f);
        }
    }
    const ActorAnimationPatch& r2 = a.patches[5];
    EXPECT_EQ(r2.commands.back().index, 4u);
    // The second pass starts from the first pass's accumulation.
    EXPECT_FLOAT_EQ(*r2.accumulation, 0.5f - 0.1f);
    // 0xff loses bits 0 to 2 and 5 to 7 to the mode patch, 4 to the latch
    // patch and 3 to the flag patch; the passes set 1 (at rest) and 4
    // (channel 2 at 0.5).
    EXPECT_EQ(a.mode_word, 0x5u);
}

TEST(ActorAnimationStep, MovingWithTriggerEmitsTheTimedEvent) {
    RecordingActor a = resting_actor();
    // The timed event needs the move amount, the 0x2 mode flag and an open event mask together;
    // the loop further down takes away one of them at a time.
    a.state.move_amount = 1.0f;
    a.state.motion_y = 1.0f;
    a.state.channel_values[4] = 1.0f;
    a.state.mode_flags = 0x2;
    // The previous flags match the current ones, so the flags count as unchanged during this run.
    a.state.previous_mode_flags = 0x2;
    run_actor_animation_step(a.host(), tuning());
    EXPECT_EQ(a.log, after_action({"patch", "snapshot", "event_target", "snapshot", "event 3",
                                   "snapshot", "patch"}));
    ASSERT_EQ(a.events.size(), 1u);
    // Target 77 comes from the event_target callback, which is why that call stands in the log
    // before the event. 1.25 and -9 are event_value and event_extra from the resting actor.
    EXPECT_EQ(a.events[0], (ActorAnimationEvent{1, 77, 3, 1.25f, -9, 0}));
    const ActorAnimationPatch& r1 = a.patches[4];
    EXPECT_TRUE(r1.motion.has_value());
    EXPECT_TRUE(r1.side.has_value());
    // A moving pass carries motion and side in place of the accumulation and smoothing that the
    // pass at rest carries.
    EXPECT_FALSE(r1.accumulation.has_value());
    EXPECT_FALSE(r1.smoothed_motion.has_value());

    // Masked events, or no trigger: no event.
    for (const auto& change : std::vector<std::function<void(RecordingActor&)>>{
             [](RecordingActor& b) { b.state.event_mask = 0x4; },
             [](RecordingActor& b) { b.state.mode_flags = 0; },
             [](RecordingActor& b) { b.state.move_amount = 0.3f; }}) {
        // Each variation needs a fresh actor, since a run leaves its patches in the state.
        RecordingActor b = resting_actor();
        b.state.move_amount = 1.0f;
        b.state.motion_y = 1.0f;
        b.state.channel_values[4] = 1.0f;
        b.state.mode_flags = b.state.previous_mode_flags = 0x2;
        change(b);
        run_actor_animation_step(b.host(), tuning());
        EXPECT_TRUE(b.events.empty());
        // Only the event drops out: both locomotion patches still follow the first four.
        EXPECT_EQ(b.patches.size(), 6u);
    }
    // A masked snapshot skips the target call; a masked-out low nibble only.
    RecordingActor c = resting_actor();
    c.state.move_amount = 1.0f;
    c.state.motion_y = 1.0f;
    c.state.channel_values[4] = 1.0f;
    c.state.mode_flags = c.state.previous_mode_flags = 0x2;
    // Mask 0x4 above silences the event, while 0xf0 leaves it open. The infinite value makes that
    // visible, because the step then fails at the event instead of passing over it.
    c.state.event_mask = 0xf0;
    c.state.event_value = std::numeric_limits<float>::infinity();
    EXPECT_EQ(error_of([&] { run_actor_animation_step(c.host(), tuning()); }),
              "Actor animation value outside finite normal-or-zero domain");
    // Four common patches and the first locomotion patch are already applied when the event fails;
    // the second locomotion patch is never reached.
    EXPECT_EQ(c.patches.size(), 5u);
}

TEST(ActorAnimationStep, NeutralActionLeansToASide) {
    struct Case {
        float motion_x;
        std::uint8_t latch;
        std::uint32_t side_flags;
        float q;
        std::uint32_t set_b, clear_b;
    };
    // A lean needs the latch, a large enough sideways motion and the flag of the same side: -0.8
    // with 0x400 gives 0, 0.8 with 0x800 gives 1. Without the latch, with the opposite flag, or at
    // 0.7 even with both flags, the result is the middle 0.5 and both side bits are cleared.
    const Case cases[] = {
        {-0.8f, 1, 0x400, 0.0f, 0x100, 0}, {0.8f, 1, 0x800, 1.0f, 0x200, 0},
        {-0.8f, 0, 0x400, 0.5f, 0, 0x300}, {-0.8f, 1, 0x800, 0.5f, 0, 0x300},
        {0.7f, 1, 0xc00, 0.5f, 0, 0x300},
    };
    for (const std::uint32_t action : {7u, 8u}) {
        for (const Case& c : cases) {
            RecordingActor a = resting_actor();
            a.state.action = action;
            a.state.motion_x = c.motion_x;
            a.state.latch_a = c.latch;
            a.state.side_flags = c.side_flags;
            // Both side bits start set, which is the state the neutral rows ask to clear with
            // 0x300.
            a.state.motion_flags = 0x300;
            // Differs from each q in the table, so the old target of channel 6 cannot be mistaken
            // for the new one.
            a.state.channel_targets[6] = 0.9f;
            run_actor_animation_step(a.host(), tuning());
            // These actions add a single patch and no second pass, so patches.back() is also the
            // first patch after the common four.
            EXPECT_EQ(a.log, after_action({"patch"})) << c.motion_x;
            const ActorAnimationPatch& p = a.patches.back();
            const AnimationChannelCommand& side = p.commands.back();
            EXPECT_EQ(side.kind, 2);
            EXPECT_EQ(side.index, 6u);
            EXPECT_EQ(side.a, c.q) << c.motion_x;
            EXPECT_EQ(side.b, tuning().timings[2]);
            EXPECT_EQ(side.c, 3.0f);
            // Channel 6 comes only from the side command; 9 keeps 6's target.
            for (std::size_t i = 0; i + 1 < p.commands.size(); ++i) {
                EXPECT_NE(p.commands[i].index, 6u);
                if (p.commands[i].index == 9) {
                    EXPECT_EQ(p.commands[i].a, 0.9f);
                }
            }
            EXPECT_EQ(p.set_b, c.set_b);
            EXPECT_EQ(p.clear_b, c.clear_b);
            EXPECT_EQ(p.set_a, 1u);
            EXPECT_EQ(*p.smoothed_motion, (Float4{}));
            // |motion|^2 = 0.64 or 0.49: the accumulation falls by 0.1 / 2.
            EXPECT_FLOAT_EQ(*p.accumulation, 0.45f);
        }
    }
}

TEST(ActorAnimationStep, PairedActionRunsItsContinuationThenAccumulates) {
    RecordingActor a = resting_actor();
    a.state.action = 3;
    // Bit 0x8 makes action 3 paired, and so does 0x40 in the second half. With neither bit, action
    // 3 takes the special path tested further down.
    a.state.extra_flags = 0x8;
    a.state.motion_x = 1.0f;
    a.state.accumulate_enabled = 1;
    run_actor_animation_step(a.host(), tuning());
    EXPECT_EQ(a.log, after_action({"paired", "snapshot", "patch"}));
    const ActorAnimationPatch& last = a.patches.back();
    EXPECT_TRUE(last.commands.empty());
    // With accumulation enabled and full motion the value rises by 0.1 / 2, from 0.5 to 0.55,
    // where the actor at rest falls by the same amount.
    EXPECT_FLOAT_EQ(*last.accumulation, 0.55f);
    EXPECT_EQ(last.set_a, 0u);
    EXPECT_FALSE(last.smoothed_motion.has_value());

    RecordingActor b = resting_actor();
    b.state.action = 3;
    b.state.extra_flags = 0x40;
    auto host = b.host();
    host.continue_paired = nullptr;
    EXPECT_EQ(error_of([&] { run_actor_animation_step(host, tuning()); }),
              "Actor paired continuation is unresolved");
    // The missing callback is noticed only once the action is reached, so the four common patches
    // have already been applied.
    EXPECT_EQ(b.patches.size(), 4u);
}

TEST(ActorAnimationStep, LadderContinuation) {
    RecordingActor a = resting_actor();
    a.state.action = 16;
    a.state.extra_flags = 0x48;  // the ladder is never paired
    run_actor_animation_step(a.host(), tuning());
    EXPECT_EQ(a.log, after_action({"ladder", "snapshot", "patch"}));
    // The ladder callback ran once and received the elapsed time; navigation, which writes to the
    // same list, did not run.
    EXPECT_EQ(a.continuation_elapsed, std::vector<float>{0.1f});

    RecordingActor b = resting_actor();
    b.state.action = 16;
    auto host = b.host();
    host.continue_ladder = nullptr;
    EXPECT_EQ(error_of([&] { run_actor_animation_step(host, tuning()); }),
              "Actor ladder continuation is unresolved");
    // The mode, facing, latch and flag patches stay applied.
    EXPECT_EQ(b.log, kUpToAction);
    EXPECT_EQ(b.patches.size(), 4u);
    // 0xff loses 0xe7 to the mode patch, 0x10 to the latch patch and 8 to the flag patch, which
    // leaves nothing. No action patch came after to set a bit again.
    EXPECT_EQ(b.mode_word, 0u);
}

TEST(ActorAnimationStep, SpecialActionReturnsChannelsToRest) {
    for (const std::uint32_t action : {1u, 3u}) {
        RecordingActor a = resting_actor();
        a.state.action = action;
        // Starts away from zero so that the zero smoothing in the neutral patch is a real reset
        // and not the value that was already there.
        a.state.smoothed_motion = {0.5f, 0.5f, 0.5f, 0.5f};
        run_actor_animation_step(a.host(), tuning());
        EXPECT_EQ(a.log, after_action({"patch", "snapshot", "patch"}));
        const ActorAnimationPatch& n = a.patches[4];
        // The two actions share the path but not the mode bit: action 3 sets bit 0 and action 1
        // does not.
        EXPECT_EQ(n.set_a, action == 1 ? 0u : 1u);
        EXPECT_EQ(*n.smoothed_motion, (Float4{}));
        EXPECT_EQ(n.commands.back().kind, 3);  // the neutral producer's selector
    }
    // Action 5 is special unless its flags make it ordinary.
    RecordingActor a = resting_actor();
    a.state.action = 5;
    run_actor_animation_step(a.host(), tuning());
    EXPECT_EQ(a.patches[0].set_a, 0x40u);
    EXPECT_EQ(a.patches.size(), 6u);
    // Here the accumulation travels in a separate patch after the neutral one. Its absence from
    // patches[4] tells this path from ordinary locomotion, which has the same number of patches.
    EXPECT_FALSE(a.patches[4].accumulation.has_value());

    // The accumulation patch checks the tuning; the neutral patch stays.
    RecordingActor b = resting_actor();
    b.state.action = 3;
    ActorAnimationTuning t = tuning();
    t.duration = 0.0f;
    EXPECT_EQ(error_of([&] { run_actor_animation_step(b.host(), t); }),
              "Actor tuning is not initialized");
    EXPECT_EQ(b.patches.size(), 5u);
    RecordingActor c = resting_actor();
    c.state.action = 3;
    // Just beyond the permitted range of 0 to 1; the step rejects it rather than clamping it.
    c.state.accumulation = 1.5f;
    EXPECT_EQ(error_of([&] { run_actor_animation_step(c.host(), tuning()); }),
              "Actor accumulation outside unit interval");
}

TEST(ActorAnimationStep, ModeLatchAndFlagPatches) {
    struct Case {
        const char* name;
        std::function<void(ActorAnimationSnapshot&)> change;
        std::uint32_t mode_set, latch_set, flag_set;
        bool raise, clear_bit0;
    };
    // The effects combine: action 2 gives 0x20, both latches give 0x80, and together they give
    // 0xa0. Raising needs latch_a with pair_ready, and pair_latch adds 0x10 to that. In these rows
    // clear_bit0 goes with latch_a.
    const Case cases[] = {
        {"plain", [](ActorAnimationSnapshot&) {}, 0, 0, 0, false, false},
        {"both latches", [](ActorAnimationSnapshot& s) { s.latch_a = s.latch_b = 1; }, 0x80, 0, 0,
         false, true},
        {"action 2", [](ActorAnimationSnapshot& s) { s.action = 2; }, 0x20, 0, 0, false, false},
        {"action 2 with latches",
         [](ActorAnimationSnapshot& s) {
             s.action = 2;
             s.latch_a = s.latch_b = 1;
         },
         0xa0, 0, 0, false, true},
        {"raised latch without the pair latch",
         [](ActorAnimationSnapshot& s) { s.latch_a = s.pair_ready = 1; }, 0, 0, 0, true, true},
        {"raised latch with the pair latch",
         [](ActorAnimationSnapshot& s) { s.latch_a = s.pair_ready = s.pair_latch = 1; }, 0, 0x10, 0,
         true, true},
        {"motion bits 0 and 1", [](ActorAnimationSnapshot& s) { s.motion_flags = 0x3; }, 0, 0x10, 8,
         false, false},
    };
    for (const Case& c : cases) {
        RecordingActor a = resting_actor();
        c.change(a.state);
        a.state.state_bits = 1;
        a.host();
        run_actor_animation_step(a.host(), tuning());
        // A lower bound is enough, as only the common patches are checked and the number that
        // follows depends on the action. Index 1, the facing patch, is left out because no row
        // describes it.
        ASSERT_GE(a.patches.size(), 4u) << c.name;
        EXPECT_EQ(a.patches[0].set_a, c.mode_set) << c.name;
        EXPECT_EQ(a.patches[2].set_a, c.latch_set) << c.name;
        EXPECT_EQ(a.patches[2].raise_latch, c.raise) << c.name;
        EXPECT_EQ(a.patches[3].set_a, c.flag_set) << c.name;
        EXPECT_EQ(a.patches[3].clear_bit0, c.clear_bit0) << c.name;
    }
}

TEST(ActorAnimationStep, ModeBit4ChangeNotifiesTwice) {
    // Bit 4 going up sends 2 then 3, going down sends 4 then 5, and an unchanged bit sends
    // nothing. The last row changes a different bit and must stay silent.
    const struct {
        std::uint32_t mode, previous;
        std::vector<std::int32_t> codes;
    } cases[] = {{0x10, 0, {2, 3}}, {0, 0x10, {4, 5}}, {0x10, 0x10, {}}, {0x2, 0, {}}};
    for (const auto& c : cases) {
        RecordingActor a = resting_actor();
        a.state.mode_flags = c.mode;
        a.state.previous_mode_flags = c.previous;
        // Not the 77 that the event_target callback would return, so the comparison below shows
        // that these notifications take their target from the snapshot.
        a.state.event_target = 55;
        run_actor_animation_step(a.host(), tuning());
        std::vector<std::int32_t> codes;
        for (const auto& e : a.events) {
            codes.push_back(e.code);
            EXPECT_EQ(e, (ActorAnimationEvent{0, 55, e.code, 0.0f, 0, 0}));
        }
        EXPECT_EQ(codes, c.codes);
        // The guard keeps the rows without events away from the fixed log layout below.
        if (!c.codes.empty()) {
            // The first eight entries match kUpToAction. The events therefore fall between the
            // latch patch and the flag patch, with a fresh snapshot between the two.
            const std::vector<std::string> head(a.log.begin(), a.log.begin() + 11);
            EXPECT_EQ(head, (std::vector<std::string>{
                                "snapshot", "patch", "snapshot", "snapshot", "patch", "snapshot",
                                "patch", "snapshot", "event " + std::to_string(c.codes[0]),
                                "snapshot", "event " + std::to_string(c.codes[1])}));
        }
    }
}

TEST(ActorAnimationStep, NavigationContinuation) {
    // Navigation runs when it is not ready, whatever the other two say, or when it is busy and
    // pair_ready is unset. So {1, 1, 0} runs, {1, 1, 1} does not, and {1, 0, 1} runs because ready
    // is 0.
    const struct {
        std::uint8_t busy, ready, pair_ready;
        bool runs;
    } cases[] = {
        {0, 1, 0, false}, {0, 0, 0, true}, {1, 1, 0, true}, {1, 1, 1, false}, {1, 0, 1, true}};
    for (const auto& c : cases) {
        RecordingActor a = resting_actor();
        a.state.navigation_busy = c.busy;
        a.state.navigation_ready = c.ready;
        a.state.pair_ready = c.pair_ready;
        a.later_elapsed = 3.0f;
        run_actor_animation_step(a.host(), tuning());
        // Index 3 comes after the mode patch and the next snapshot. Without navigation that place
        // holds another snapshot.
        EXPECT_EQ(a.log[3] == "navigation", c.runs);
        EXPECT_EQ(a.continuation_elapsed, c.runs ? std::vector<float>{0.1f} : std::vector<float>{});
        if (!c.runs) continue;
        auto host = a.host();
        host.continue_navigation = nullptr;
        // The same actor is run a second time, so the patches of the first run must go before the
        // count below means anything.
        a.patches.clear();
        EXPECT_EQ(error_of([&] { run_actor_animation_step(host, tuning()); }),
                  "Actor navigation continuation is unresolved");
        // Only the mode patch comes before navigation, so it alone remains after the failure.
        EXPECT_EQ(a.patches.size(), 1u);
    }
}

TEST(ActorAnimationStep, IncompleteHostFailsBeforeAnySnapshot) {
    // Each entry removes one required callback from an otherwise complete host. event_target is
    // required up front even though a resting actor never calls it.
    const std::vector<std::function<void(ActorAnimationStepHost&)>> removals = {
        [](ActorAnimationStepHost& h) { h.snapshot = nullptr; },
        [](ActorAnimationStepHost& h) { h.apply_patch = nullptr; },
        [](ActorAnimationStepHost& h) { h.emit_event = nullptr; },
        [](ActorAnimationStepHost& h) { h.event_target = nullptr; },
    };
    for (const auto& remove : removals) {
        RecordingActor a = resting_actor();
        ActorAnimationStepHost host = a.host();
        remove(host);
        EXPECT_EQ(error_of([&] { run_actor_animation_step(host, tuning()); }),
                  "Actor animation requires explicit synchronous host callbacks");
        // An empty log shows that the check comes before any callback is used, so a rejected host
        // leaves the actor untouched.
        EXPECT_TRUE(a.log.empty());
    }
    // The continuations are needed only when reached.
    RecordingActor a = resting_actor();
    ActorAnimationStepHost host = a.host();
    host.continue_ladder = nullptr;
    host.continue_paired = nullptr;
    host.continue_navigation = nullptr;
    EXPECT_EQ(error_of([&] { run_actor_animation_step(host, tuning()); }), "");
}

TEST(ActorAnimationStep, ProducerFailureKeepsEarlierPatches) {
    RecordingActor a = resting_actor();
    a.state.elapsed = 0.0f;
    EXPECT_EQ(error_of([&] { run_actor_animation_step(a.host(), tuning()); }),
              "Actor animation elapsed time must be positive");
    // The mode patch does not depend on the elapsed time and is applied first; the failure comes
    // before the facing patch. Patches already handed to the host are not rolled back.
    EXPECT_EQ(a.patches.size(), 1u);
    // 0xff without the bits of 0xe7 leaves 0x18, the two bits that the latch and flag patches
    // would have cleared next.
    EXPECT_EQ(a.mode_word, 0x18u);
}

}  // namespace
}  // namespace tovik::actor_step_tests

/*
 * Runs the ladder step and its exits against small models of the host. LadderRig.frame feeds input
 * to run_actor_ladder_body and then plays the part of the animation, so climbs, stops and slides
 * unfold over many frames. An exit goes through three calls: request_actor_ladder_exit picks a
 * motion, dismount_actor_ladder checks the position and fills a message, and run_actor_ladder_exit
 * places the actor and installs the motion. cancel_actor_ladder leaves the ladder without them.
 * The receiver's actions and motion flags, with the span and the priority words, link the calls.
 */
#include "ladder_body.h"
#include "ladder_exits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::ladder_body_test {

using test::error_of;
using namespace ladder_bit;

// Nonzero because the ladder body and the exit delivery both refuse key 0. The same value must
// come back as the target of the bound callbacks.
constexpr std::uint64_t kKey = 0xac7;

// A six-rung ladder: the root rests on rung pairs 2 to 10 above the
// reference, bottom + 7 and the top both on odd rungs.
ActorLadderSpan six_rungs() {
    // With these numbers the lowest pair is bottom + 8 = 2 and the highest is top - 1 = 10, the
    // limits that the clamping checks expect.
    ActorLadderSpan s;
    s.bottom = -6.0f;
    s.top = 11.0f;
    return s;
}

// The actor simulation and animation model around the ladder step: motions
// raise and lower the ladder actions the way their events do, a climb loop
// carries the ladder root half a rung a frame and takes a rung with each hand
// in turn, the slide lowers it a rung a frame, and channel 21 reaches a
// driven target one frame later.
struct LadderRig {
    ActorLadderSpan span = six_rungs();
    ActorMotionPriority priority;
    // Points at this rig's own span and priority, so a test can change either between frames. A
    // copied rig would still have its view on the original.
    ActorLadderPhysicalView view{&span, {0.0f, 0.0f, 0.0f, 1.0f}, &priority, 1};
    ActorAnimationReceiverState receiver;
    ActorLadderBodyFields fields;
    MotionTimingOverride transition;
    Float4 ladder_root{0.0f, 0.0f, 2.0f, 1.0f};
    Float4 edge_root{0.0f, 0.0f, 0.0f, 1.0f};
    // The order is previous, value, target, so the channel starts at rest with its target reached.
    ActorLadderChannel climb{1.0f, 1.0f, 1.0f};
    std::vector<std::string> played;
    std::vector<MotionRequest> requests;
    std::vector<std::string> calls;
    std::string motion;
    bool installed = false;
    int progress = 0;
    int contacts = 0;
    float slide_channel = -1.0f;
    // A name's position in this list is its node number, which lets play_motion turn a node back
    // into a name.
    std::vector<std::string> names;

    // Actions 16 and 13 together mean holding still on the ladder; frame swaps 13 for 14 while the
    // actor moves.
    LadderRig() {
        receiver.set_action_priority(16, true);
        receiver.set_action_priority(13, true);
    }

    // The node is the index of the name just added. Registering a name twice gives two nodes that
    // both lead back to it.
    ActorMotionRegistration registration(std::string_view name) {
        names.emplace_back(name);
        return {names.size() - 1, true, 0, false, -1};
    }

    // The callbacks hold a pointer to the rig and insist on their channels: 21 for the climb, 18
    // for the slide weight. frame builds a new host each time, so only the rig's fields last from
    // one frame to the next.
    ActorLadderBodyHost host() {
        ActorLadderBodyHost h;
        h.prepare = [this] { calls.push_back("prepare"); };
        h.channel = [this](std::uint64_t c) {
            EXPECT_EQ(c, 21u);
            return climb;
        };
        h.set_channel = [this](std::uint64_t c, float v) {
            EXPECT_EQ(c, 18u);
            slide_channel = v;
        };
        // Stores just the target and leaves it to frame to move the value. Moving it here would
        // let the step see the result in the same frame in which it asked for the change.
        h.drive_channel = [this](std::uint64_t c, float target, float duration, float, bool) {
            EXPECT_EQ(c, 21u);
            EXPECT_EQ(duration, 0.5f);
            climb.target = target;
            calls.push_back("drive " + std::to_string(static_cast<int>(target)));
        };
        h.root_position = [this](ActorRoot r) {
            return r == ActorRoot::Ladder ? ladder_root : edge_root;
        };
        h.set_root_position = [this](ActorRoot r, const Float4& p) {
            (r == ActorRoot::Ladder ? ladder_root : edge_root) = p;
        };
        h.rung_contact = [this] { ++contacts; };
        h.dismount = [this] { calls.push_back("dismount"); };
        h.register_slider = [this](std::string_view n) { return registration(n); };
        h.register_blend = [this](std::string_view n) { return registration(n); };
        h.play_motion = [this](const MotionRequest& r, MotionInstallMode mode) {
            EXPECT_EQ(mode, MotionInstallMode::crossfade);
            // at throws for a node that was never registered, so a wrong node can't pass
            // unnoticed.
            motion = names.at(r.node);
            played.push_back(motion);
            requests.push_back(r);
            installed = true;
        };
        return h;
    }

    // rfind with position 0 can match only at the very beginning, which makes this a prefix test
    // without a search through the name.
    bool is(const char* prefix) const { return motion.rfind(prefix, 0) == 0; }

    // One frame has two halves: first the step with this frame's input, then the model's reaction,
    // which the next step will see. Tests therefore look at the state after both halves, not at
    // what the step alone left behind.
    void frame(float stick, bool slide = false, float elapsed = 0.125f) {
        fields.stick = stick;
        fields.slide_held = slide;
        installed = false;
        run_actor_ladder_body(receiver, fields, &view, transition, kKey, elapsed, host());
        // previous has to be taken before value moves. Arrival is judged from the two together,
        // and if they were equal a crossing would be missed.
        climb.previous = climb.value;
        climb.value = climb.target;
        // A new motion raises its events now and moves the root only from the next frame on. The
        // new action goes up before the old one comes down, so the receiver is at no point without
        // both.
        if (installed) {
            progress = 0;
            if (is("sliderLadderClimbStop")) {  // events 75 and 82
                receiver.set_action_priority(13, true);
                receiver.set_action_priority(14, false);
            } else {  // events 80 or 85, and 79 for the stop it supersedes
                receiver.set_action_priority(14, true);
                receiver.set_action_priority(13, false);
            }
            return;
        }
        // The root moves only while action 14 is up. Four frames of half a rung make a cycle of
        // two rungs: the left hand grips after the second frame and the right after the fourth,
        // when progress wraps to 0.
        if (is("blendLadderClimb") && (receiver.action_mask >> 14 & 1u)) {
            const bool up = is("blendLadderClimbUp");
            ladder_root[2] += up ? 0.5f : -0.5f;
            progress = (progress + 1) % 4;
            if (progress == 2) receiver.motion_flags |= kGripLeft;   // event 91
            if (progress == 0) receiver.motion_flags |= kGripRight;  // event 90
        } else if (is("sliderLadderSlide")) {
            // 1 is bottom + 7, the lowest height the model lets the slide reach.
            ladder_root[2] = std::max(ladder_root[2] - 1.0f, 1.0f);
        }
    }
};

TEST(LadderBody, ClimbsUpToTheTopStopAndBackDown) {
    LadderRig rig;
    // Idle on the lowest rung pair: the root settles and the hold runs.
    rig.frame(0.0f);
    EXPECT_EQ(rig.calls.front(), "prepare");
    EXPECT_EQ(rig.fields.frame_flags & 1u, 1u);
    EXPECT_TRUE(rig.played.empty());

    // Push up: the climb starts with the hand of the rung pair.
    rig.frame(1.0f);
    ASSERT_EQ(rig.played, std::vector<std::string>{"blendLadderClimbUp_RightHand"});
    EXPECT_TRUE(rig.receiver.motion_flags & kClimbingUp);
    EXPECT_EQ(rig.priority.mask, 1u << 8);
    EXPECT_EQ(rig.priority.top, 8);
    const MotionRequest& climb = rig.requests[0];
    EXPECT_EQ(climb.fade_in, 0.2f);
    EXPECT_EQ(climb.fade_out, -0.2f);
    // The rate is the inverse of the fade time: 1 / -0.2 = -5.
    EXPECT_EQ(climb.fade_out_rate, -5.0f);
    // -1 marks callback positions that are left unchecked. The others must carry kKey as well as
    // their event number.
    const std::int32_t bound[7] = {80, 81, -1, 82, -1, 83, 84};
    for (int s = 0; s < 7; ++s) {
        if (bound[s] == -1) continue;
        EXPECT_EQ(climb.callbacks[s].value, bound[s]);
        EXPECT_EQ(climb.callbacks[s].target, kKey);
    }
    ASSERT_EQ(climb.phase_hooks.size(), 4u);
    EXPECT_EQ(climb.phase_hooks[0].from, 0.9f);
    EXPECT_EQ(climb.phase_hooks[0].value, 90);  // right hand first
    EXPECT_EQ(climb.phase_hooks[1].value, 91);
    EXPECT_EQ(climb.phase_hooks[3].value, 92);
    EXPECT_FALSE(rig.transition.has_value());

    // Holding the stick lets the motion carry the actor up to the top,
    // where the climb stops and the actor holds at the end.
    for (int i = 0; i < 40 && !(rig.receiver.motion_flags & kStoppedTop); ++i) rig.frame(1.0f);
    // The model climbs half a rung a frame, so the 8 units from 2 to 10 take about 16 frames. The
    // 40 only ends the loop if the stop never comes.
    EXPECT_TRUE(rig.receiver.motion_flags & kStoppedTop);
    // One climb and one stop: a stick that stays pushed must not install the climb again on each
    // frame.
    EXPECT_EQ(rig.played.size(), 2u);
    EXPECT_EQ(rig.played.back().rfind("sliderLadderClimbStop_", 0), 0u);
    EXPECT_EQ(rig.edge_root[2], 11.0f);  // pinned at the top
    EXPECT_EQ(rig.climb.target, 0.0f);
    EXPECT_EQ(rig.priority.mask, 0u);
    rig.frame(1.0f);
    // At the end the ladder root rests at top - 1, one below the edge root pinned at 11.
    EXPECT_NEAR(rig.ladder_root[2], 10.0f, 1e-5f);
    EXPECT_GT(rig.contacts, 0);

    // Pushing down releases the end; channel 21 passing 0.6 takes a rung,
    // and the climb down starts.
    rig.frame(-1.0f);
    EXPECT_FALSE(rig.receiver.motion_flags & kStoppedTop);
    EXPECT_TRUE(rig.receiver.motion_flags & kReleasePending);
    // The rig moves the channel from 0 to this target after the step, so the next step sees it
    // pass 0.6 and can finish the release.
    EXPECT_EQ(rig.climb.target, 1.0f);
    for (int i = 0; i < 3 && rig.played.size() == 2; ++i) rig.frame(-1.0f);
    EXPECT_FALSE(rig.receiver.motion_flags & kReleasePending);
    ASSERT_EQ(rig.played.size(), 3u);
    EXPECT_EQ(rig.played.back().rfind("blendLadderClimbDown_", 0), 0u);
    for (int i = 0; i < 40 && !(rig.receiver.motion_flags & kStoppedBottom); ++i) rig.frame(-1.0f);
    EXPECT_TRUE(rig.receiver.motion_flags & kStoppedBottom);
    EXPECT_EQ(rig.edge_root[2], 0.0f);  // bottom + 7 - 1
    rig.frame(0.0f);
    // The root is back on the pair where the climb began, one pair height above the lowest edge
    // position of 0.
    EXPECT_NEAR(rig.ladder_root[2], 2.0f, 1e-5f);
}

// The weight rises by 1 per second while the button is held and falls by 2 per second after it is
// let go, so a frame of 0.125 s adds 0.125 or takes off 0.25.
TEST(LadderBody, SlideWithTheButton) {
    LadderRig rig;
    // Starts at the highest rung pair, so there is ladder left to slide down in the frames below.
    rig.ladder_root[2] = 10.0f;
    rig.frame(0.0f, true);
    ASSERT_EQ(rig.played, std::vector<std::string>{"sliderLadderSlide"});
    EXPECT_TRUE(rig.receiver.motion_flags & kSliding);
    EXPECT_EQ(rig.requests[0].callbacks[0].value, 85);
    // A slide has no hand grips to time, unlike a climb with its four hooks.
    EXPECT_TRUE(rig.requests[0].phase_hooks.empty());
    EXPECT_EQ(rig.slide_channel, 0.0f);  // not sliding yet when the weight was set
    rig.frame(0.0f, true);
    EXPECT_EQ(rig.fields.slide_weight, 0.125f);
    // Elapsed 0 keeps the weight.
    rig.frame(0.0f, true, 0.0f);
    EXPECT_EQ(rig.fields.slide_weight, 0.125f);
    EXPECT_EQ(rig.slide_channel, 0.125f);
    // Ten more frames would bring 0.125 to 1.375; the weight is capped at 1.
    for (int i = 0; i < 10; ++i) rig.frame(0.0f, true);
    EXPECT_EQ(rig.fields.slide_weight, 1.0f);
    // Let go: the weight decays at twice the rate, and the slide goes on
    // while it stays above 0.75.
    rig.frame(0.0f, false);
    EXPECT_EQ(rig.fields.slide_weight, 0.75f);
    EXPECT_EQ(rig.played.size(), 1u);
    rig.frame(0.0f, false);
    EXPECT_EQ(rig.fields.slide_weight, 0.5f);
    // With the slide over, the climb stops on the rung the slide reached.
    EXPECT_EQ(rig.played.size(), 2u);
    EXPECT_EQ(rig.played.back().rfind("sliderLadderClimbStop_", 0), 0u);
}

TEST(LadderBody, SnapshotRoutinesAndRefusals) {
    ActorLadderSnapshot s;
    s.present = 1;
    s.top = 11.0f;
    s.bottom = -6.0f;
    s.root = {3.0f, 4.0f, 5.1f, 1.0f};
    s.reference = {1.0f, 2.0f, 0.0f, 1.0f};
    const ActorLadderMetrics m;
    // x and y come from the reference, while the height is the root's, moved to the nearest rung
    // pair: 5.1 / 2 = 2.55 rounds to 3, giving 6. Beyond the ladder it is clamped, so 40 becomes
    // 10 and -9 becomes 2.
    EXPECT_EQ(ladder_root_target(s, m, false), (Float4{1.0f, 2.0f, 6.0f, 1.0f}));
    s.root[2] = 40.0f;
    EXPECT_EQ(ladder_root_target(s, m, false)[2], 10.0f);
    EXPECT_EQ(ladder_root_target(s, m, true)[2], 11.0f);  // unsnapped: the top itself
    s.root[2] = -9.0f;
    EXPECT_EQ(ladder_root_target(s, m, false)[2], 2.0f);
    // The lowest float as top stands for a ladder without bounds. The root is then returned whole,
    // without even moving x and y to the reference.
    s.top = -std::numeric_limits<float>::max();
    EXPECT_EQ(ladder_root_target(s, m, false), s.root);  // unbounded: stays
    s.top = 11.0f;
    // The reference height exists twice in the snapshot, and a difference of 0.5 is an error.
    // Counting rungs from the wrong one could pick another pair.
    s.reference[2] = 0.5f;
    EXPECT_EQ(error_of([&] { ladder_root_target(s, m, false); }),
              "Ladder reference position disagrees with physical reference height");
    // The first metric is the rung spacing. Rungs can't be counted with a spacing of 0, so it is
    // refused.
    EXPECT_EQ(error_of([&] { choose_ladder_hand(s, {0.0f, 7.0f}, false); }),
              "Ladder rung spacing must be positive");

    // Hands alternate with the rung pair and flip while holding at an end.
    s.reference[2] = 0.0f;
    s.root[2] = 2.0f;
    // True stands for the left hand, as the motion names in the other tests show: height 2 is pair
    // 1 and gives right, height 4 is pair 2 and gives left. With kStoppedTop and the last argument
    // true the answer is reversed. When the snapshot isn't present the answer is left.
    EXPECT_FALSE(choose_ladder_hand(s, m, false));
    s.root[2] = 4.0f;
    EXPECT_TRUE(choose_ladder_hand(s, m, false));
    s.motion_bits = kStoppedTop;
    EXPECT_FALSE(choose_ladder_hand(s, m, true));
    s.present = 0;
    EXPECT_TRUE(choose_ladder_hand(s, m, true));

    // Halves go to the even rung, so 0.5 counts as 0 and 1.5 as 2. -1 must be odd too, which a
    // remainder compared with 1 would miss, because -1 % 2 is -1 in C++.
    EXPECT_FALSE(ladder_rung_parity_odd(0.5f, 0.0f, m));
    EXPECT_FALSE(ladder_rung_parity_odd(1.5f, 0.0f, m));
    EXPECT_TRUE(ladder_rung_parity_odd(-1.0f, 0.0f, m));
    // Reports the moment of arrival, not the state. 0.8 is within 0.2 of the target 1 and the
    // previous 0.5 wasn't, so the first call is true. In the second call the previous value was
    // already within range, so the arrival isn't reported again.
    EXPECT_TRUE(ladder_channel_arrived({0.5f, 0.8f, 1.0f}, 0.2f));
    EXPECT_FALSE(ladder_channel_arrived({0.8f, 0.9f, 1.0f}, 0.2f));
    EXPECT_EQ(error_of([] { ladder_channel_arrived({0, 0, 0}, -1.0f); }),
              "Ladder arrival threshold must be nonnegative");

    // A zero key and a negative time have to fail before the host is used, which the empty call
    // log confirms. A time of 0 is allowed, as the slide test shows.
    LadderRig rig;
    ActorLadderBodyHost h = rig.host();
    EXPECT_EQ(error_of([&] {
                  run_actor_ladder_body(rig.receiver, rig.fields, &rig.view, rig.transition, 0,
                                        0.1f, h);
              }),
              "Ladder body configuration outside bounded domain");
    EXPECT_EQ(error_of([&] {
                  run_actor_ladder_body(rig.receiver, rig.fields, &rig.view, rig.transition,
                                        kKey, -0.1f, h);
              }),
              "Ladder body configuration outside bounded domain");
    EXPECT_TRUE(rig.calls.empty());  // stopped before prepare
    // A view that is passed must have its priority words; having no view at all is a different
    // case.
    ActorLadderPhysicalView broken = rig.view;
    broken.motion_priority = nullptr;
    EXPECT_EQ(error_of([&] {
                  run_actor_ladder_body(rig.receiver, rig.fields, &broken, rig.transition, kKey,
                                        0.1f, h);
              }),
              "Ladder body physical view is incomplete");
    // The missing service is reported even though no view is passed, so being off the ladder
    // doesn't excuse an incomplete host.
    h.rung_contact = nullptr;
    EXPECT_EQ(error_of([&] {
                  run_actor_ladder_body(rig.receiver, rig.fields, nullptr, rig.transition, kKey,
                                        0.1f, h);
              }),
              "Ladder body requires complete host services");
}

// found logs the motion names asked for, and the id returned is 40 plus the length of that log, so
// the first lookup gives 41. The root height of 4 makes left the default hand, and the flag
// motions_known turns lookups into misses.
struct ExitRig {
    std::vector<std::string> found;
    std::vector<std::int32_t> posted;
    ActorLadderChannel climb{0.0f, 1.0f, 1.0f};
    Float4 root{0.0f, 0.0f, 4.0f, 1.0f};
    bool motions_known = true;

    ActorLadderExitRequestHost host() {
        return {[this](std::uint64_t) { return climb; }, [this](ActorRoot) { return root; },
                [this](std::string_view n) -> std::optional<std::uint32_t> {
                    found.emplace_back(n);
                    if (!motions_known) return std::nullopt;
                    return static_cast<std::uint32_t>(found.size() + 40);
                },
                [this](std::int32_t a) { posted.push_back(a); }};
    }
};

// The state in which an exit can be requested: action 16 is up and 13 shows that the actor holds
// still.
ActorAnimationReceiverState on_ladder() {
    ActorAnimationReceiverState r;
    r.set_action_priority(13, true);
    r.set_action_priority(16, true);
    return r;
}

TEST(LadderExit, RequestsChooseTheExitTheLadderAllows) {
    struct Case {
        const char* name;
        std::int32_t action;
        std::uint8_t top, bottom, side_zone, left, right, cancel;
        bool with_view;
        std::uint32_t bits;
        float channel;
        const char* motion;  // "" when no exit starts
        std::int8_t kind;
        std::int32_t posted;
    };
    // 30 takes the exit that is there, top before bottom and sides after them. 31 and 32 ask for
    // bottom and top, 33 and 34 for left and right, which also need the side zone, and 35 posts
    // action 36 instead of starting a motion. At an end the stop flag opens the exit without its
    // contact byte, and even without a view, but the channel has to be low: 0.1 passes, 0.15
    // doesn't.
    const Case cases[] = {
        {"30 top before bottom", 30, 1, 1, 0, 0, 0, 0, true, 0, 1.0f,
         "animLadderGetOffTop_LeftHand", 4, 0},
        {"31 bottom", 31, 1, 1, 0, 0, 0, 0, true, 0, 1.0f, "sliderLadderGetOff_LeftHand", 2, 0},
        {"32 no top", 32, 0, 1, 1, 1, 1, 0, true, 0, 1.0f, "", 0, 0},
        {"32 held at the top", 32, 0, 0, 0, 0, 0, 0, true, kStoppedTop, 0.1f,
         "animLadderGetOffTop_RightHand", 4, 0},
        {"32 held, channel 0.15", 32, 0, 0, 0, 0, 0, 0, true, kStoppedTop, 0.15f, "", 0, 0},
        {"31 held without a view", 31, 0, 0, 0, 0, 0, 0, false, kStoppedBottom, 0.0f,
         "sliderLadderGetOff_LeftHand", 2, 0},
        {"33 outside the side zone", 33, 0, 0, 0, 1, 1, 0, true, 0, 1.0f, "", 0, 0},
        {"33 in the side zone", 33, 0, 0, 1, 1, 1, 0, true, 0, 1.0f,
         "animLadderGetOffLeft_LeftHand", 3, 0},
        {"34 in the side zone", 34, 0, 0, 1, 1, 1, 0, true, 0, 1.0f,
         "animLadderGetOffRight_LeftHand", 3, 0},
        {"30 side", 30, 0, 0, 1, 0, 1, 0, true, 0, 1.0f, "animLadderGetOffRight_LeftHand", 3, 0},
        {"35 not allowed", 35, 1, 1, 1, 1, 1, 0, true, 0, 1.0f, "", 0, 0},
        {"35 without a view", 35, 0, 0, 0, 0, 0, 0, false, 0, 1.0f, "", 0, 0},
        {"35 allowed", 35, 1, 1, 1, 1, 1, 1, true, 0, 1.0f, "", 0, 36},
    };
    for (const Case& c : cases) {
        ActorLadderSpan span = six_rungs();
        span.top_exit = c.top;
        span.bottom_exit = c.bottom;
        span.side_exit_zone = c.side_zone;
        span.left_exit = c.left;
        span.right_exit = c.right;
        span.cancel_allowed = c.cancel;
        ActorMotionPriority priority;
        const ActorLadderPhysicalView view{&span, {0.0f, 0.0f, 0.0f, 1.0f}, &priority, 1};
        ActorAnimationReceiverState r = on_ladder();
        r.motion_flags = c.bits;
        ExitRig rig;
        rig.climb.value = c.channel;
        ActorLadderExitState exit;
        request_actor_ladder_exit(r, exit, c.with_view ? &view : nullptr, c.action, rig.host());
        const bool starts = std::string(c.motion) != "";
        EXPECT_EQ(exit.started, starts) << c.name;
        EXPECT_EQ(rig.found, starts ? std::vector<std::string>{c.motion}
                                    : std::vector<std::string>{})
            << c.name;
        EXPECT_EQ(exit.kind, c.kind) << c.name;
        EXPECT_EQ(exit.motion, starts ? 41u : 0u) << c.name;
        EXPECT_EQ(rig.posted, c.posted ? std::vector<std::int32_t>{c.posted}
                                       : std::vector<std::int32_t>{})
            << c.name;
    }

    // Nothing while an exit waits, off the ladder action, or with action 15.
    ActorLadderSpan span = six_rungs();
    span.top_exit = 1;
    ActorMotionPriority priority;
    const ActorLadderPhysicalView view{&span, {0.0f, 0.0f, 0.0f, 1.0f}, &priority, 1};
    ExitRig rig;
    // One request is already waiting here, and for the next one action 15 is up. In both cases the
    // motion lookup must not be reached, although the top exit is open.
    ActorLadderExitState waiting{1, 7, 2};
    ActorAnimationReceiverState r = on_ladder();
    request_actor_ladder_exit(r, waiting, &view, 30, rig.host());
    r.set_action_priority(15, true);
    ActorLadderExitState exit;
    request_actor_ladder_exit(r, exit, &view, 30, rig.host());
    EXPECT_TRUE(rig.found.empty());
    EXPECT_EQ(exit.started, 0);
    // A missing motion is stored as 0.
    rig.motions_known = false;
    ActorAnimationReceiverState fresh = on_ladder();
    request_actor_ladder_exit(fresh, exit, &view, 32, rig.host());
    // The exit still counts as started, with motion 0. run_actor_ladder_exit is the call that
    // later refuses node 0 with an error.
    EXPECT_EQ(exit.started, 1);
    EXPECT_EQ(exit.motion, 0u);

    // exit is already started at this point, and a waiting exit normally makes the request return
    // quietly. The errors show that action, host and view are checked before that.
    EXPECT_EQ(error_of([&] { request_actor_ladder_exit(fresh, exit, &view, 36, rig.host()); }),
              "Ladder exit action outside 30..35");
    EXPECT_EQ(error_of([&] {
                  request_actor_ladder_exit(fresh, exit, &view, 30, ActorLadderExitRequestHost{});
              }),
              "Ladder exit host incomplete");
    ActorLadderPhysicalView broken = view;
    broken.span = nullptr;
    EXPECT_EQ(error_of([&] { request_actor_ladder_exit(fresh, exit, &broken, 30, rig.host()); }),
              "Ladder exit physical view is incomplete");
}

// Answers for the ladder root alone. The rotation is 60 degrees about z (sin 30 = 0.5, cos 30 =
// 0.866), so it can't be confused with the identity when the pose is compared. height and channel
// are captured by value and stay valid after this function returns.
ActorLadderDismountHost dismount_host(float height, float channel) {
    return {[channel](std::uint64_t) { return ActorLadderChannel{0.0f, channel, 0.0f}; },
            [height](ActorRoot r) {
                EXPECT_EQ(r, ActorRoot::Ladder);
                return RootParentTransform{{0.0f, 0.0f, 0.5f, 0.8660254f}, {3.0f, 4.0f, height, 1.0f}};
            }};
}

TEST(LadderExit, DismountChecksAndPosesTheExit) {
    ActorLadderSpan span = six_rungs();
    // Opens the contacts for kinds 2 to 4. Kind 5 is an accepted number whose byte stays clear, so
    // it leads to an invalid message and not to an error.
    span.bottom_exit = span.top_exit = span.side_exit_zone = 1;
    ActorMotionPriority priority;
    const ActorLadderPhysicalView view{&span, {0.0f, 0.0f, 0.0f, 1.0f}, &priority, 1};
    struct Case {
        const char* name;
        std::int8_t kind;
        float height;
        std::uint32_t bits;
        float channel;
        std::uint8_t valid;
        std::uint32_t action;
        float z;
    };
    // Kind 2 is the bottom, 3 the side and 4 the top. The distance limit at an end is 0.75 and
    // inclusive: 1.75 is exactly 0.75 above bottom + 7 = 1 and passes, while 1.8 doesn't. When
    // stopped at the bottom with a low channel, a root as far off as 5 is accepted, and the pose
    // lies one lower, at 0.
    const Case cases[] = {
        {"bottom exactly 0.75 away", 2, 1.75f, 0, 1.0f, 1, 31, 1.0f},
        {"bottom too far", 2, 1.8f, 0, 1.0f, 0, 0, 0.0f},
        {"bottom while held", 2, 5.0f, kStoppedBottom, 0.1f, 1, 31, 0.0f},
        {"top", 4, 10.5f, 0, 1.0f, 1, 32, 11.0f},
        {"top too far", 4, 9.0f, 0, 1.0f, 0, 0, 0.0f},
        {"side, unsnapped rung target", 3, 6.9f, 0, 1.0f, 1, 30, 6.0f},
        {"contact byte clear", 5, 6.0f, 0, 1.0f, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        ActorAnimationReceiverState r = on_ladder();
        r.motion_flags = c.bits;
        const ActorLadderExitState exit{0, 77, c.kind};
        ActorLadderExitMessage m;
        dismount_actor_ladder(m, r, exit, &view, 1, 1, dismount_host(c.height, c.channel));
        EXPECT_EQ(m.valid, c.valid) << c.name;
        // A refused dismount is judged by valid alone, so the other fields of its message aren't
        // compared.
        if (!c.valid) continue;
        EXPECT_EQ(m.action, c.action) << c.name;
        EXPECT_EQ(m.motion, 77u) << c.name;
        EXPECT_EQ(m.has_owner, 0) << c.name;
        EXPECT_EQ(m.pose.rotation, (Float4{0.0f, 0.0f, 0.5f, 0.8660254f})) << c.name;
        EXPECT_EQ(m.pose.position[2], c.z) << c.name;
        if (c.action != 30) {
            EXPECT_EQ(m.pose.position[0], 3.0f) << c.name;
        }
    }
    ActorAnimationReceiverState r = on_ladder();
    ActorLadderExitMessage m;
    // The same height and kind passed in the table as "top". Clearing the last flag, or leaving
    // out the view, is enough to make the message invalid.
    dismount_actor_ladder(m, r, {0, 77, 4}, &view, 1, 0, dismount_host(10.5f, 1.0f));
    EXPECT_EQ(m.valid, 0);
    dismount_actor_ladder(m, r, {0, 77, 4}, nullptr, 1, 1, dismount_host(10.5f, 1.0f));
    EXPECT_EQ(m.valid, 0);
    // The kind works as an index, so a number outside the contact bytes is an error rather than a
    // refusal, on the negative side as well.
    for (std::int8_t kind : {std::int8_t{10}, std::int8_t{-1}}) {
        EXPECT_EQ(error_of([&] {
                      dismount_actor_ladder(m, r, {0, 77, kind}, &view, 1, 1,
                                            dismount_host(10.5f, 1.0f));
                  }),
                  "Ladder dismount: exit kind +3518 outside the contact bytes");
    }
    EXPECT_EQ(error_of([&] {
                  dismount_actor_ladder(m, r, {0, 77, 4}, &view, 1, 1, ActorLadderDismountHost{});
              }),
              "Ladder dismount host incomplete");
}

// Logs calls as text, so their order and arguments are compared together. A motion id comes back
// as the node number, the retained motion is node 1, and an owner's transform is a plain shift of
// 10 along x. to_string prints floats with six decimals, hence texts such as "1.000000".
struct DeliveryRig {
    std::vector<std::string> calls;
    std::vector<MotionRequest> requests;
    ActorLadderExitHost host() {
        return {[this](const RootParentTransform& p) {
                    calls.push_back("place " + std::to_string(p.position[0]));
                },
                [this](std::uint64_t root, const RootParentTransform&, std::uint64_t g) {
                    calls.push_back("attach " + std::to_string(root) + " " + std::to_string(g));
                },
                [this](std::uint32_t motion) {
                    calls.push_back("register " + std::to_string(motion));
                    return ActorMotionRegistration{motion, true, 0, false, -1};
                },
                [this] {
                    calls.push_back("retained");
                    return ActorMotionRegistration{1, true, 0, false, -1};
                },
                [this](const MotionRequest& r, MotionInstallMode mode) {
                    calls.push_back("play " + std::to_string(r.node) + " mode " +
                                    std::to_string(static_cast<int>(mode)));
                    requests.push_back(r);
                },
                [](std::uint64_t) {
                    return std::optional<RootParentTransform>(
                        RootParentTransform{{0.0f, 0.0f, 0.0f, 1.0f}, {10.0f, 0.0f, 0.0f, 1.0f}});
                }};
    }
};

TEST(LadderExit, DeliveryPlacesTheEdgeRootAndPlaysTheExit) {
    ActorLadderExitMessage m;
    m.action = 32;
    m.motion = 41;
    m.pose = {{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 2.0f, 11.0f, 1.0f}};
    m.valid = 1;
    DeliveryRig rig;
    MotionTimingOverride transition;
    // The order is part of the check: the actor is placed and attached before the exit motion
    // plays, and the retained motion is looked up and installed after it. Without an owner, attach
    // receives 0.
    run_actor_ladder_exit(0, true, m, transition, kKey, rig.host());
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"place 1.000000", "attach 1 0", "register 41",
                                                   "play 41 mode 1", "retained",
                                                   "play 1 mode 0"}));
    ASSERT_EQ(rig.requests.size(), 2u);
    // As in the climb test, -1 marks positions that are left unchecked.
    const std::int32_t bound[7] = {98, 94, -1, 95, -1, 96, 97};
    for (int s = 0; s < 7; ++s) {
        if (bound[s] != -1) {
            EXPECT_EQ(rig.requests[0].callbacks[s].value, bound[s]);
        }
    }
    EXPECT_EQ(rig.requests[0].fade_in_rate, 2.0f);
    // The retained motion is installed without armed callbacks, so the events come from the exit
    // motion alone.
    EXPECT_FALSE(rig.requests[1].callbacks_armed);
    EXPECT_FALSE(transition.has_value());

    // An owner's transform carries the pose; side exits bind event 93.
    DeliveryRig owned;
    m.action = 30;
    m.has_owner = 1;
    m.owner = 5;
    run_actor_ladder_exit(0, true, m, transition, kKey, owned.host());
    // The pose is relative to its owner, so the owner's shift is added: 1 + 10 = 11.
    EXPECT_EQ(owned.calls[0], "place 11.000000");
    EXPECT_EQ(owned.calls[1], "attach 1 5");
    EXPECT_EQ(owned.requests[0].callbacks[0].value, 93);

    // The first argument of 3 ends the delivery before any host call, although the message itself
    // is valid.
    DeliveryRig dead;
    run_actor_ladder_exit(3, true, m, transition, kKey, dead.host());
    EXPECT_TRUE(dead.calls.empty());
    // The motion stays 0 for the calls below, yet the last two report a zero key and a missing
    // lookup. Both are therefore checked before the node is.
    m.motion = 0;
    EXPECT_EQ(error_of([&] { run_actor_ladder_exit(0, true, m, transition, kKey, dead.host()); }),
              "Ladder exit: node 0 (missing exit motion name, index-0 fallback) is not native");
    EXPECT_EQ(error_of([&] { run_actor_ladder_exit(0, true, m, transition, 0, dead.host()); }),
              "Ladder exit installation host incomplete");
    ActorLadderExitHost no_lookup = dead.host();
    no_lookup.geometry_transform = nullptr;
    EXPECT_EQ(error_of([&] { run_actor_ladder_exit(0, true, m, transition, kKey, no_lookup); }),
              "Ladder exit: owner transform lookup missing");
}

// The cancel changes a physical state's requested mode pair in place, the
// top as the signed index's bits: with bit 0 left the mode falls back to 0,
// with nothing left among bits 0..12 the top is -1.
TEST(LadderExit, CancelLowersTheRequestedModeWordsInPlace) {
    const ActorLadderCancelHost host{[] { return ActorMotionRegistration{1, true, 0, false, -1}; },
                                     [](const MotionRequest&, MotionInstallMode) {}};
    // The ref wraps two separate words, so the result has to appear in these variables themselves.
    // Bit 8 goes and bit 0 stays, which makes the mode 0.
    std::uint32_t mode = 8;
    std::uint32_t bits = (1u << 8) | 1u;
    ActorAnimationReceiverState r = on_ladder();
    r.set_action_priority(14, true);
    cancel_actor_ladder(r, ActorMotionPriorityRef(mode, bits), host);
    EXPECT_EQ(bits, 1u);
    EXPECT_EQ(mode, 0u);

    // Bit 13 survives the cancel but can't become the top, so -1 is stored, which reads as
    // 0xffffffff in an unsigned word.
    mode = 9;
    bits = (1u << 9) | (1u << 13);
    ActorAnimationReceiverState again = on_ladder();
    again.set_action_priority(14, true);
    cancel_actor_ladder(again, ActorMotionPriorityRef(mode, bits), host);
    EXPECT_EQ(bits, 1u << 13);
    EXPECT_EQ(mode, 0xffffffffu);
}

TEST(LadderExit, CancelDropsTheLadder) {
    std::vector<std::string> calls;
    bool known = true;
    const ActorLadderCancelHost host{
        [&] { return known ? ActorMotionRegistration{1, true, 0, false, -1}
                           : ActorMotionRegistration{}; },
        [&](const MotionRequest& r, MotionInstallMode mode) {
            calls.push_back("play " + std::to_string(r.node) + " mode " +
                            std::to_string(static_cast<int>(mode)) + " fade " +
                            std::to_string(r.fade_in));
        }};
    ActorAnimationReceiverState r = on_ladder();
    r.set_action_priority(14, true);
    // Bits 9 and 8 are the ladder's and are cleared; bit 3 isn't and becomes the new top. On the
    // receiver, actions 13, 14 and 16 go together.
    ActorMotionPriority priority{9, (1u << 9) | (1u << 8) | (1u << 3)};
    cancel_actor_ladder(r, &priority, host);
    EXPECT_EQ(calls, std::vector<std::string>{"play 1 mode 1 fade 0.500000"});
    EXPECT_EQ(r.action_mask, 0u);
    EXPECT_EQ(priority.mask, 1u << 3);
    EXPECT_EQ(priority.top, 3);

    // Action 16 under another action: the actions clear, nothing plays.
    calls.clear();
    ActorAnimationReceiverState under = on_ladder();
    under.set_action_priority(20, true);
    // Action 20 is on top, so the retained motion isn't installed over it. A null priority is
    // accepted here, which means that the receiver can be cleared without any mode words.
    cancel_actor_ladder(under, nullptr, host);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(under.action_mask, 1u << 20);
    // Off the ladder nothing happens.
    cancel_actor_ladder(under, nullptr, ActorLadderCancelHost{});
    known = false;
    ActorAnimationReceiverState again = on_ladder();
    // The failure leaves the actor on the ladder. The next call proves it by throwing for an empty
    // host, which was accepted above when the actor was off the ladder.
    EXPECT_EQ(error_of([&] { cancel_actor_ladder(again, nullptr, host); }),
              "Ladder cancel: retained motion +326c is unresolved");
    EXPECT_EQ(error_of([&] { cancel_actor_ladder(again, nullptr, ActorLadderCancelHost{}); }),
              "Ladder cancel host incomplete");
}

// Joins the parts tested separately above: the stop flag, channel and root left by the climb are
// what the request and the dismount go by.
TEST(LadderExit, ClimbToTheTopExitAndDismount) {
    LadderRig rig;
    rig.span.top_exit = 1;
    for (int i = 0; i < 40 && !(rig.receiver.motion_flags & kStoppedTop); ++i) rig.frame(1.0f);
    ASSERT_TRUE(rig.receiver.motion_flags & kStoppedTop);
    rig.frame(0.0f);
    // The exit request starts the exit; the next step consumes it and
    // calls the dismount, which poses the exit at the top.
    ActorLadderExitState exit;
    ExitRig exits;
    // The request has to see the root where the climb left it, because its height decides the
    // hand.
    exits.root = rig.ladder_root;
    request_actor_ladder_exit(rig.receiver, exit, &rig.view, 30, exits.host());
    ASSERT_EQ(exit.started, 1);
    EXPECT_EQ(exit.kind, 4);
    EXPECT_EQ(exits.found.size(), 1u);
    EXPECT_EQ(exits.found[0].rfind("animLadderGetOffTop_", 0), 0u);
    // The test carries started over to the ladder fields itself. The step resets the field after
    // use, so one request leads to one dismount.
    rig.fields.dismount_requested = exit.started;
    // Drops the entries from the climb, so the comparison below sees this frame alone.
    rig.calls.clear();
    rig.frame(0.0f);
    EXPECT_EQ(rig.fields.dismount_requested, 0);
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"prepare", "dismount"}));
    ActorLadderExitMessage m;
    // Channel and root come straight from the rig. The root rests at 10 while the pose must be at
    // 11, the top itself.
    dismount_actor_ladder(m, rig.receiver, exit, &rig.view, 1, 1,
                          {[&](std::uint64_t) { return rig.climb; },
                           [&](ActorRoot) {
                               return RootParentTransform{{0.0f, 0.0f, 0.0f, 1.0f},
                                                          rig.ladder_root};
                           }});
    EXPECT_EQ(m.valid, 1);
    EXPECT_EQ(m.action, 32u);
    EXPECT_EQ(m.pose.position[2], 11.0f);
}

}  // namespace tovik::ladder_body_test

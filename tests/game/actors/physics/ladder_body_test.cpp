#include "ladder_body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::ladder_body_test {

using test::error_of;
using namespace ladder_bit;

constexpr std::uint64_t kKey = 0xac7;

// A six-rung ladder: the root rests on rung pairs 2 to 10 above the
// reference, bottom + 7 and the top both on odd rungs.
ActorLadderSpan six_rungs() {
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
    ActorLadderPhysicalView view{&span, {0.0f, 0.0f, 0.0f, 1.0f}, &priority, 1};
    ActorAnimationReceiverState receiver;
    ActorLadderBodyFields fields;
    MotionTimingOverride transition;
    Float4 ladder_root{0.0f, 0.0f, 2.0f, 1.0f};
    Float4 edge_root{0.0f, 0.0f, 0.0f, 1.0f};
    ActorLadderChannel climb{1.0f, 1.0f, 1.0f};
    std::vector<std::string> played;
    std::vector<MotionRequest> requests;
    std::vector<std::string> calls;
    std::string motion;
    bool installed = false;
    int progress = 0;
    int contacts = 0;
    float slide_channel = -1.0f;
    std::vector<std::string> names;

    LadderRig() {
        receiver.set_action_priority(16, true);
        receiver.set_action_priority(13, true);
    }

    ActorMotionRegistration registration(std::string_view name) {
        names.emplace_back(name);
        return {names.size() - 1, true, 0, false, -1};
    }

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
            motion = names.at(r.node);
            played.push_back(motion);
            requests.push_back(r);
            installed = true;
        };
        return h;
    }

    bool is(const char* prefix) const { return motion.rfind(prefix, 0) == 0; }

    void frame(float stick, bool slide = false, float elapsed = 0.125f) {
        fields.stick = stick;
        fields.slide_held = slide;
        installed = false;
        run_actor_ladder_body(receiver, fields, &view, transition, kKey, elapsed, host());
        climb.previous = climb.value;
        climb.value = climb.target;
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
        if (is("blendLadderClimb") && (receiver.action_mask >> 14 & 1u)) {
            const bool up = is("blendLadderClimbUp");
            ladder_root[2] += up ? 0.5f : -0.5f;
            progress = (progress + 1) % 4;
            if (progress == 2) receiver.motion_flags |= kGripLeft;   // event 91
            if (progress == 0) receiver.motion_flags |= kGripRight;  // event 90
        } else if (is("sliderLadderSlide")) {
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
    EXPECT_EQ(climb.fade_out_rate, -5.0f);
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
    EXPECT_TRUE(rig.receiver.motion_flags & kStoppedTop);
    EXPECT_EQ(rig.played.size(), 2u);
    EXPECT_EQ(rig.played.back().rfind("sliderLadderClimbStop_", 0), 0u);
    EXPECT_EQ(rig.edge_root[2], 11.0f);  // pinned at the top
    EXPECT_EQ(rig.climb.target, 0.0f);
    EXPECT_EQ(rig.priority.mask, 0u);
    rig.frame(1.0f);
    EXPECT_NEAR(rig.ladder_root[2], 10.0f, 1e-5f);
    EXPECT_GT(rig.contacts, 0);

    // Pushing down releases the end; channel 21 passing 0.6 takes a rung,
    // and the climb down starts.
    rig.frame(-1.0f);
    EXPECT_FALSE(rig.receiver.motion_flags & kStoppedTop);
    EXPECT_TRUE(rig.receiver.motion_flags & kReleasePending);
    EXPECT_EQ(rig.climb.target, 1.0f);
    for (int i = 0; i < 3 && rig.played.size() == 2; ++i) rig.frame(-1.0f);
    EXPECT_FALSE(rig.receiver.motion_flags & kReleasePending);
    ASSERT_EQ(rig.played.size(), 3u);
    EXPECT_EQ(rig.played.back().rfind("blendLadderClimbDown_", 0), 0u);
    for (int i = 0; i < 40 && !(rig.receiver.motion_flags & kStoppedBottom); ++i) rig.frame(-1.0f);
    EXPECT_TRUE(rig.receiver.motion_flags & kStoppedBottom);
    EXPECT_EQ(rig.edge_root[2], 0.0f);  // bottom + 7 - 1
    rig.frame(0.0f);
    EXPECT_NEAR(rig.ladder_root[2], 2.0f, 1e-5f);
}

TEST(LadderBody, SlideWithTheButton) {
    LadderRig rig;
    rig.ladder_root[2] = 10.0f;
    rig.frame(0.0f, true);
    ASSERT_EQ(rig.played, std::vector<std::string>{"sliderLadderSlide"});
    EXPECT_TRUE(rig.receiver.motion_flags & kSliding);
    EXPECT_EQ(rig.requests[0].callbacks[0].value, 85);
    EXPECT_TRUE(rig.requests[0].phase_hooks.empty());
    EXPECT_EQ(rig.slide_channel, 0.0f);  // not sliding yet when the weight was set
    rig.frame(0.0f, true);
    EXPECT_EQ(rig.fields.slide_weight, 0.125f);
    // Elapsed 0 keeps the weight.
    rig.frame(0.0f, true, 0.0f);
    EXPECT_EQ(rig.fields.slide_weight, 0.125f);
    EXPECT_EQ(rig.slide_channel, 0.125f);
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
    EXPECT_EQ(ladder_root_target(s, m, false), (Float4{1.0f, 2.0f, 6.0f, 1.0f}));
    s.root[2] = 40.0f;
    EXPECT_EQ(ladder_root_target(s, m, false)[2], 10.0f);
    EXPECT_EQ(ladder_root_target(s, m, true)[2], 11.0f);  // unsnapped: the top itself
    s.root[2] = -9.0f;
    EXPECT_EQ(ladder_root_target(s, m, false)[2], 2.0f);
    s.top = -std::numeric_limits<float>::max();
    EXPECT_EQ(ladder_root_target(s, m, false), s.root);  // unbounded: stays
    s.top = 11.0f;
    s.reference[2] = 0.5f;
    EXPECT_EQ(error_of([&] { ladder_root_target(s, m, false); }),
              "Ladder reference position disagrees with physical reference height");
    EXPECT_EQ(error_of([&] { choose_ladder_hand(s, {0.0f, 7.0f}, false); }),
              "Ladder rung spacing must be positive");

    // Hands alternate with the rung pair and flip while holding at an end.
    s.reference[2] = 0.0f;
    s.root[2] = 2.0f;
    EXPECT_FALSE(choose_ladder_hand(s, m, false));
    s.root[2] = 4.0f;
    EXPECT_TRUE(choose_ladder_hand(s, m, false));
    s.motion_bits = kStoppedTop;
    EXPECT_FALSE(choose_ladder_hand(s, m, true));
    s.present = 0;
    EXPECT_TRUE(choose_ladder_hand(s, m, true));

    EXPECT_FALSE(ladder_rung_parity_odd(0.5f, 0.0f, m));
    EXPECT_FALSE(ladder_rung_parity_odd(1.5f, 0.0f, m));
    EXPECT_TRUE(ladder_rung_parity_odd(-1.0f, 0.0f, m));
    EXPECT_TRUE(ladder_channel_arrived({0.5f, 0.8f, 1.0f}, 0.2f));
    EXPECT_FALSE(ladder_channel_arrived({0.8f, 0.9f, 1.0f}, 0.2f));
    EXPECT_EQ(error_of([] { ladder_channel_arrived({0, 0, 0}, -1.0f); }),
              "Ladder arrival threshold must be nonnegative");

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
    ActorLadderPhysicalView broken = rig.view;
    broken.motion_priority = nullptr;
    EXPECT_EQ(error_of([&] {
                  run_actor_ladder_body(rig.receiver, rig.fields, &broken, rig.transition, kKey,
                                        0.1f, h);
              }),
              "Ladder body physical view is incomplete");
    h.rung_contact = nullptr;
    EXPECT_EQ(error_of([&] {
                  run_actor_ladder_body(rig.receiver, rig.fields, nullptr, rig.transition, kKey,
                                        0.1f, h);
              }),
              "Ladder body requires complete host services");
}

}  // namespace tovik::ladder_body_test

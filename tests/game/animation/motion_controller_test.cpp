/*
 * Drives an animation controller through installs and frame updates on a small scene and compares
 * the effects it emits, in order, with hand-built lists. An install or a frame records its effects
 * in the controller and hands them to a receiver chosen by route; the scene's receivers collect
 * them, so tests clear the collected list before the step they look at. Further tests cover what a
 * frame and its receivers rely on: group lookup, phase hook crossing, and the view through which a
 * receiver changes root anchors and channels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "error_text.h"
#include "motion_controller.h"
#include "player_scene.h"
#include "pose_matrix.h"

namespace tovik::controller_tests {
namespace {

using test::error_of;
using test::PlayerScene;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Builds a kind 0 effect, with slot 0 for notice A and 1 for notice B. In these tests code 5 goes
// with a cut, 3 with being superseded and 1 with the start of a promoted record. Time is the dt of
// the frame, or 0 for an install.
MotionEffect notice(std::uint64_t source, std::uint64_t target, std::int32_t value, int slot,
                    std::int32_t code, float time, std::int32_t route = 5) {
    return {0, source, target, value, slot, code, route, time};
}

// Builds a kind 1 effect, whose code and time are expected to be 0. Slots up to 6 index the
// request's callbacks; a phase hook reports from slot 7 up.
MotionEffect callback(std::uint64_t source, std::uint64_t target, std::int32_t value,
                      std::int32_t slot) {
    return {1, source, target, value, slot, 0, 5, 0.0f};
}

// A request for `node` whose notices and every callback slot name targets
// derived from `tag` (notice A: tag, notice B: tag + 1, slot s: tag + 10 + s).
MotionRequest tagged(std::uint64_t node, float crossfade, std::uint64_t tag) {
    // Distinct targets show the sender in an expected list: with tag 200, notice A is 200, notice
    // B is 201 and slot 1 is 211. Callback values equal their slot, so a spent slot stands out by
    // another value, such as the -1 checked later.
    MotionRequest r(node, crossfade);
    r.notice_a_target = tag;
    r.notice_a_value = static_cast<std::int32_t>(tag);
    r.notice_b_target = tag + 1;
    r.notice_b_value = static_cast<std::int32_t>(tag + 1);
    r.callbacks_armed = true;
    for (std::size_t s = 0; s < r.callbacks.size(); ++s) {
        r.callbacks[s] = {static_cast<std::int32_t>(s), tag + 10 + s};
    }
    return r;
}

// The scene with a graph of looping leaves "walk" (node 0), "run" (1) and
// the non-looping "stop" (2), all 1 s long.
struct ControllerScene : PlayerScene {
    AnimationGraph graph{
        {test::scene_leaf("walk"), test::scene_leaf("run"), test::scene_leaf("stop", 1.0f, false)}};
    AnimationPlayerState player = state();
    AnimationController controller;
    MotionDeliveryHooks hooks;
    std::vector<MotionEffect> odd, even;

    // The receivers capture this, so a copied scene would still write into the first one's
    // vectors.
    ControllerScene() {
        hooks.odd_route = [this](const MotionEffect& e, const MotionDeliveryView&) {
            odd.push_back(e);
        };
        hooks.even_route = [this](const MotionEffect& e, const MotionDeliveryView&) {
            even.push_back(e);
        };
    }

    void install(const MotionRequest& r, MotionInstallMode mode) {
        controller.install(r, mode, hooks);
    }
    void frame(float dt) {
        update_controller_frame(controller, player, graph, skeleton, clips, dt, {}, hooks);
    }
    // The player group weight of each host, by record id.
    float group_weight(std::uint64_t id) const {
        float w = 0.0f;
        for (const AnimationPlayerGroup& g : player.groups) {
            if (g.host_key == id) w += g.weight;
        }
        return w;
    }
};

TEST(MotionRequest, CrossfadeConstructionAndValidation) {
    // A zero crossfade gets the largest finite float as its rate, not the infinity that 1 / 0
    // would give, while 0.5 s gives 2 per second. The constructor refuses NaN and negative lengths
    // itself; the table below changes fields afterwards and therefore calls validate().
    EXPECT_EQ(MotionRequest(3, 0.0f).fade_in_rate, std::numeric_limits<float>::max());
    EXPECT_EQ(MotionRequest(3, 0.5f).fade_out_rate, 2.0f);
    EXPECT_EQ(MotionRequest(3, 0.5f).fade_in, 0.5f);
    EXPECT_EQ(error_of([] { MotionRequest(3, kNaN); }), "Motion controller nonfinite value");
    EXPECT_EQ(error_of([] { MotionRequest(3, -0.1f); }), "Negative crossfade duration");

    struct Case {
        float duration;
        float start_phase;
        std::size_t hooks;
        float hook_to;
        std::string error;
    };
    // A duration of -1 is accepted and stands for the length of the group, whereas -0.5 is
    // refused. The phase limits are inclusive, so 1.0 passes; 10000 hooks pass and 10001 do not.
    const std::vector<Case> cases = {
        {-1.0f, 0.0f, 0, 0.0f, ""},
        {0.0f, 1.0f, 0, 0.0f, ""},
        {-0.5f, 0.0f, 0, 0.0f, "Motion request outside bounded domain"},
        {kInf, 0.0f, 0, 0.0f, "Motion controller nonfinite value"},
        {-1.0f, 1.5f, 0, 0.0f, "Motion request outside bounded domain"},
        {-1.0f, -0.1f, 0, 0.0f, "Motion request outside bounded domain"},
        {-1.0f, 0.0f, 10000, 0.5f, ""},
        {-1.0f, 0.0f, 10001, 0.5f, "Motion request outside bounded domain"},
        {-1.0f, 0.0f, 1, kNaN, "Motion controller nonfinite value"},
    };
    for (const Case& c : cases) {
        MotionRequest r;
        r.duration = c.duration;
        r.start_phase = c.start_phase;
        r.phase_hooks.assign(c.hooks, MotionPhaseHook{0.0f, c.hook_to, 1, 1});
        EXPECT_EQ(error_of([&] { r.validate(); }), c.error) << c.duration << " " << c.start_phase;
    }
}

TEST(AnimationController, InstallModes) {
    ControllerScene s;
    EXPECT_EQ(error_of([&] { s.install(tagged(0, 0.2f, 100), MotionInstallMode::queue); }),
              "Queued motion requires an initialized active record");
    EXPECT_FALSE(s.controller.busy);

    s.install(tagged(0, 0.2f, 100), MotionInstallMode::replace);
    ASSERT_EQ(s.controller.active.size(), 1u);
    // Replace gives the record full weight at once in spite of its 0.2 s crossfade, and slot 0 is
    // reported by the install itself, before a frame has started the record.
    EXPECT_EQ(s.controller.active[0].weight(), 1.0f);
    EXPECT_FALSE(s.controller.active[0].started);
    EXPECT_EQ(s.controller.effects, std::vector<MotionEffect>{callback(1, 110, 0, 0)});

    // Mode 2 for the node already newest changes nothing and delivers nothing.
    s.odd.clear();
    s.install(tagged(0, 0.2f, 200), MotionInstallMode::crossfade_unless_playing);
    EXPECT_EQ(s.controller.active.size(), 1u);
    EXPECT_EQ(s.controller.next_id, 2u);
    EXPECT_TRUE(s.odd.empty());

    // Mode 2 for another node crossfades: the playing record is cut and stays.
    s.install(tagged(1, 0.2f, 200), MotionInstallMode::crossfade_unless_playing);
    ASSERT_EQ(s.controller.active.size(), 2u);
    EXPECT_EQ(s.controller.active[1].weight(), 0.0f);
    // The cut record speaks first with notice A, notice B and slot 6, then the new record reports
    // slot 0. The cut also sets notice_a_done and disarms the callbacks, which is why record 1
    // stays silent when it is removed later.
    const std::vector<MotionEffect> crossfade = {notice(1, 100, 100, 0, 5, 0.0f),
                                                 notice(1, 101, 101, 1, 5, 0.0f),
                                                 callback(1, 116, 6, 6), callback(2, 210, 0, 0)};
    EXPECT_EQ(s.controller.effects, crossfade);
    EXPECT_EQ(s.odd, crossfade);
    EXPECT_FALSE(s.controller.active[0].request.callbacks_armed);
    EXPECT_TRUE(s.controller.active[0].request.notice_a_done);

    // Queueing reports nothing; slot 0 of a queued record waits until after its promotion.
    s.install(tagged(0, 0.2f, 300), MotionInstallMode::queue);
    EXPECT_EQ(s.controller.queued.size(), 1u);
    EXPECT_TRUE(s.controller.effects.empty());

    // Mode 3 cuts and removes everything; cut records report only once.
    s.install(tagged(2, 0.2f, 400), MotionInstallMode::replace);
    ASSERT_EQ(s.controller.active.size(), 1u);
    EXPECT_TRUE(s.controller.queued.empty());
    EXPECT_EQ(s.controller.active[0].id, 4u);
    // Record 1 was cut before and adds nothing. Records 2 and 3 are cut now, the queued one
    // included although it never played, and record 4 follows with its slot 0.
    const std::vector<MotionEffect> replaced = {
        notice(2, 200, 200, 0, 5, 0.0f), notice(2, 201, 201, 1, 5, 0.0f), callback(2, 216, 6, 6),
        notice(3, 300, 300, 0, 5, 0.0f), notice(3, 301, 301, 1, 5, 0.0f), callback(3, 316, 6, 6),
        callback(4, 410, 0, 0)};
    EXPECT_EQ(s.controller.effects, replaced);

    const AnimationController before = s.controller;
    EXPECT_EQ(
        error_of([&] { s.install(MotionRequest(0, 0.1f), static_cast<MotionInstallMode>(4)); }),
        "Invalid motion installation mode");
    MotionRequest bad;
    bad.start_phase = 2.0f;
    EXPECT_EQ(error_of([&] { s.install(bad, MotionInstallMode::replace); }),
              "Motion request outside bounded domain");
    EXPECT_EQ(s.controller.next_id, before.next_id);
    EXPECT_EQ(s.controller.effects, before.effects);
    EXPECT_FALSE(s.controller.busy);
}

TEST(AnimationController, ReceiversDuringInstallation) {
    ControllerScene s;
    std::vector<std::string> seen;
    // An install has no frame behind it, so the view's state is null and the operations that need
    // one throw. The receiver runs once here, for slot 0, so seen holds one set of seven texts in
    // call order.
    s.hooks.odd_route = [&](const MotionEffect&, const MotionDeliveryView& view) {
        EXPECT_EQ(view.state, nullptr);
        EXPECT_FALSE(view.has_value_channel(0));
        EXPECT_FALSE(view.has_target_channel(0));
        seen.push_back(error_of([&] { view.transfer_world_orientation(1, 1); }));
        seen.push_back(error_of([&] { view.transfer_world_placement(1, 1); }));
        seen.push_back(error_of([&] { view.compose_orientation(1, 1, {0, 0, 0, 1}); }));
        seen.push_back(error_of([&] { view.apply_world_heading(1, 1, {0, 0, 0, 1}); }));
        seen.push_back(error_of([&] { view.set_value_channel(0, 1.0f); }));
        seen.push_back(error_of([&] { view.set_target_channel(0, 1.0f, 1.0f, 1.0f, 0); }));
        // Installing from a receiver of an installation is refused.
        seen.push_back(error_of(
            [&] { s.controller.install(MotionRequest(1, 0.0f), MotionInstallMode::replace, {}); }));
    };
    s.install(tagged(0, 0.0f, 100), MotionInstallMode::replace);
    const std::vector<std::string> expected = {
        "Animation world orientation transfer requires a frame candidate",
        "Animation world placement transfer requires a frame candidate",
        "Animation orientation composition requires a model candidate",
        "Animation world heading requires a model candidate",
        "Animation callback has no resolved scalar channel",
        "Animation callback has no resolved target channel",
        "Recursive animation controller operation is unsupported"};
    EXPECT_EQ(seen, expected);

    // A receiver that throws leaves the controller as it was.
    s.hooks.odd_route = [](const MotionEffect&, const MotionDeliveryView&) {
        throw std::runtime_error("receiver failed");
    };
    EXPECT_EQ(error_of([&] { s.install(tagged(1, 0.0f, 200), MotionInstallMode::replace); }),
              "receiver failed");
    ASSERT_EQ(s.controller.active.size(), 1u);
    EXPECT_EQ(s.controller.active[0].id, 1u);
    EXPECT_FALSE(s.controller.busy);
}

TEST(AnimationController, RoutesChooseTheReceiver) {
    ControllerScene s;
    MotionRequest r = tagged(0, 0.0f, 100);
    // An odd route goes to odd_route and an even one to even_route, negative numbers included: -2
    // below counts as even. Notices A and B of one record can thus reach different receivers,
    // while the callbacks here still go to the odd one.
    r.notice_a_route = 5;
    r.notice_b_route = 4;
    s.install(r, MotionInstallMode::replace);
    s.install(tagged(1, 0.0f, 200), MotionInstallMode::crossfade);
    EXPECT_EQ(s.odd,
              (std::vector<MotionEffect>{callback(1, 110, 0, 0), notice(1, 100, 100, 0, 5, 0.0f),
                                         callback(1, 116, 6, 6), callback(2, 210, 0, 0)}));
    EXPECT_EQ(s.even, std::vector<MotionEffect>{notice(1, 101, 101, 1, 5, 0.0f, 4)});
    // Without the receiver the effect is only recorded.
    s.hooks.even_route = nullptr;
    r = tagged(0, 0.0f, 300);
    r.notice_a_route = -2;
    s.install(r, MotionInstallMode::replace);
    s.install(tagged(1, 0.0f, 400), MotionInstallMode::replace);
    EXPECT_EQ(s.controller.effects[0], notice(3, 300, 300, 0, 5, 0.0f, -2));
    EXPECT_EQ(s.even.size(), 1u);
}

TEST(AnimationController, CrossfadeWeightsFollowTheSmoothstep) {
    ControllerScene s;
    s.install(MotionRequest(0, 0.0f), MotionInstallMode::replace);
    s.frame(0.1f);
    s.install(MotionRequest(1, 0.5f), MotionInstallMode::crossfade);
    // 0.0625 and 0.5 are exact in binary, so eight frames add up to the crossfade without
    // rounding. With p = k / 8 the weight is 3p^2 - 2p^3: about 0.043 in frame 1, 0.5 in frame 4
    // and 1 in frame 8. Before frame 8 the weights of the two records must sum to 1.
    const float dt = 0.0625f;
    for (int k = 1; k <= 8; ++k) {
        s.frame(dt);
        const float p = std::min(static_cast<float>(k) * dt / 0.5f, 1.0f);
        const float incoming = s.group_weight(2);
        EXPECT_NEAR(incoming, 3 * p * p - 2 * p * p * p, 1e-6f) << k;
        if (k < 8) {
            EXPECT_FLOAT_EQ(incoming + s.group_weight(1), 1.0f) << k;
            EXPECT_EQ(s.controller.active.size(), 2u);
        }
    }
    // Fully blended in: the older record is pruned.
    ASSERT_EQ(s.controller.active.size(), 1u);
    EXPECT_EQ(s.controller.active[0].id, 2u);
    s.frame(dt);
    EXPECT_EQ(s.group_weight(2), 1.0f);
    EXPECT_EQ(s.player.groups.size(), 1u);
}

TEST(AnimationController, QueuePromotionAtTheCrossfadeAverage) {
    struct Case {
        float duration;      // of the playing record; -1: its group's
        int promoted_frame;  // frames of 0.125 s
        bool by_leaf;        // the record finds its group by its leaf
    };
    // Queued crossfade 0.5: promoted when the remaining time is 0.5. The
    // group's phase seen by the frame is the one before the frame's advance.
    // A record that cannot find its group has no time left.
    for (const Case c : std::vector<Case>{
             {1.0f, 4, false}, {-1.0f, 5, true}, {2.0f, 12, false}, {-1.0f, 1, false}}) {
        // With 1 s, 0.5 s are left in frame 4; with 2 s that takes 12 frames, or 1.5 s. The second
        // case lags by a frame, since frame 5 sees the phase 0.5 that frame 4 reached. The last
        // case has neither a leaf search nor a group to find, so frame 1 promotes at once.
        ControllerScene s;
        MotionRequest first = tagged(0, 0.0f, 100);
        first.duration = c.duration;
        first.by_leaf = c.by_leaf;
        s.install(first, MotionInstallMode::replace);
        s.install(tagged(1, 0.5f, 200), MotionInstallMode::queue);
        for (int k = 1; k < c.promoted_frame; ++k) {
            s.frame(0.125f);
            EXPECT_EQ(s.controller.queued.size(), 1u) << c.duration << " " << k;
        }
        s.odd.clear();
        s.frame(0.125f);
        ASSERT_EQ(s.controller.active.size(), 2u) << c.duration;
        EXPECT_TRUE(s.controller.active[0].superseded);
        EXPECT_TRUE(s.controller.active[1].started);
        EXPECT_TRUE(s.controller.queued.empty());
        // The next frame starts the promoted record and reports the older one superseded.
        s.odd.clear();
        s.frame(0.125f);
        // The older record speaks first: being superseded gives notice A with code 3 and slot 3,
        // and notice B stays out. The promoted record then sends both notices with code 1 and the
        // slot 0 that queueing had held back.
        const std::vector<MotionEffect> expected = {
            notice(1, 100, 100, 0, 3, 0.125f), callback(1, 113, 3, 3),
            notice(2, 200, 200, 0, 1, 0.125f), notice(2, 201, 201, 1, 1, 0.125f),
            callback(2, 210, 0, 0)};
        EXPECT_EQ(s.odd, expected) << c.duration;
        // It is reported once, not on every frame of the crossfade that follows.
        s.odd.clear();
        s.frame(0.125f);
        for (const MotionEffect& effect : s.odd)
            EXPECT_FALSE(effect.source == 1 && ((effect.kind == 0 && effect.code == 3) ||
                                                (effect.kind == 1 && effect.slot == 3)))
                << c.duration;
    }
}

TEST(AnimationController, PruningWithTwoAndThreeRecords) {
    // Two: a queued record takes over; once fully in, the older reports its end.
    {
        ControllerScene s;
        MotionRequest first = tagged(0, 0.0f, 100);
        first.duration = 0.25f;
        s.install(first, MotionInstallMode::replace);
        s.install(tagged(1, 0.25f, 200), MotionInstallMode::queue);
        s.frame(0.125f);  // promoted: 0.125 remaining, crossfade average 0.25
        ASSERT_EQ(s.controller.active.size(), 2u);
        // The promoting frame adds nothing to the new record's fade, so the 0.25 s crossfade needs
        // two more frames.
        s.frame(0.125f);
        s.odd.clear();
        s.frame(0.125f);  // the newer record reaches weight 1
        ASSERT_EQ(s.controller.active.size(), 1u);
        EXPECT_EQ(s.controller.active[0].id, 2u);
        // The older record got no budget this frame, and it reported its end
        // when its 0.25 s ran out: only slot 5 remains for it.
        const std::vector<MotionEffect> expected = {notice(2, 200, 200, 0, 2, 0.125f),
                                                    notice(2, 201, 201, 1, 4, 0.125f),
                                                    callback(2, 211, 1, 1), callback(1, 115, 5, 5)};
        EXPECT_EQ(s.odd, expected);
    }
    // Three: the newest at weight 1 removes both older ones without slot 5.
    {
        ControllerScene s;
        // Cutting a record with a filled slot 6 disarms its callbacks, which would hide a slot 5
        // report. Emptying slot 6 keeps a and b armed, so the missing slot 5 below comes from the
        // pruning itself.
        MotionRequest a = tagged(0, 0.0f, 100);
        a.callbacks[6] = {};  // not disarmed by the cut
        s.install(a, MotionInstallMode::replace);
        s.frame(0.1f);
        MotionRequest b = tagged(1, 1.0f, 200);
        b.callbacks[6] = {};
        s.install(b, MotionInstallMode::crossfade);
        s.frame(0.1f);
        s.install(tagged(2, 0.0f, 300), MotionInstallMode::crossfade);
        s.odd.clear();
        s.frame(0.1f);
        ASSERT_EQ(s.controller.active.size(), 1u);
        EXPECT_EQ(s.controller.active[0].id, 3u);
        for (const MotionEffect& e : s.odd) EXPECT_NE(e.slot, 5) << e.source;
    }
}

TEST(AnimationController, FinishedReportsOnce) {
    ControllerScene s;
    MotionRequest r = tagged(2, 0.0f, 100);  // "stop" does not loop
    // The search by leaf 2 ties the record to its playing group, whose phase then decides the end.
    // Left unresolved, the record would have no time left from the first frame on.
    r.by_leaf = true;
    r.leaf = 2;
    s.install(r, MotionInstallMode::replace);
    std::vector<int> finished_frames;
    for (int k = 1; k <= 6; ++k) {
        s.odd.clear();
        s.frame(0.25f);
        for (const MotionEffect& e : s.odd) {
            if (e.slot == 4 && e.kind == 1) finished_frames.push_back(k);
            if (e.kind == 0) {
                // This record was installed with replace and not promoted, so no start notice with
                // code 1 is expected.
                EXPECT_EQ(e.code, 4);
            }
        }
    }
    // The frame sees the clock of the frame before: phase 1 is reached in
    // frame 4 and reported in frame 5.
    EXPECT_EQ(finished_frames, std::vector<int>{5});
    EXPECT_TRUE(s.controller.active[0].request.notice_a_done);
    EXPECT_EQ(s.controller.active[0].request.callbacks[4].value, -1);
}

TEST(AnimationController, EndNoticeBeforeTheEnd) {
    ControllerScene s;
    MotionRequest r = tagged(0, 0.0f, 100);
    r.duration = 1.0f;
    s.install(r, MotionInstallMode::replace);
    s.controller.end_notice = true;
    // The expected frame matches the mean of the two fades, (0.25 + 0.75) / 2 = 0.5: four frames
    // of 0.125 s leave 0.5 of the 1 s duration. Slot 2 then stays quiet in frames 5 to 8.
    s.controller.end_fade_in = 0.25f;
    s.controller.end_fade_out = 0.75f;
    std::vector<int> frames;
    for (int k = 1; k <= 8; ++k) {
        s.odd.clear();
        s.frame(0.125f);
        for (const MotionEffect& e : s.odd) {
            if (e.slot == 2) frames.push_back(k);
        }
    }
    EXPECT_EQ(frames, std::vector<int>{4});
}

TEST(AnimationController, FrameUpdateErrorsAndDroppedRequests) {
    ControllerScene s;
    EXPECT_EQ(error_of([&] { s.frame(0.1f); }), "");
    // end_notice is refused while no record is active, though a plain frame on the empty
    // controller passes. The fade lengths are checked even with end_notice off, as the kInf step
    // below shows.
    s.controller.end_notice = true;
    EXPECT_EQ(error_of([&] { s.frame(0.1f); }), "Motion controller requires bounded state");
    s.controller.end_notice = false;
    s.install(MotionRequest(0, 0.0f), MotionInstallMode::replace);
    EXPECT_EQ(error_of([&] { s.frame(kNaN); }), "Motion controller nonfinite value");
    EXPECT_EQ(error_of([&] { s.frame(-0.1f); }), "Motion controller requires bounded state");
    s.controller.end_fade_in = kInf;
    EXPECT_EQ(error_of([&] { s.frame(0.1f); }), "Motion controller nonfinite value");
    s.controller.end_fade_in = 0.0f;
    EXPECT_FALSE(s.controller.busy);
    EXPECT_FALSE(s.controller.updating);

    // Receivers of a frame may not update it again, and their installations are dropped.
    MotionRequest r = tagged(1, 0.0f, 100);
    s.install(r, MotionInstallMode::queue);
    std::vector<std::string> errors;
    s.hooks.odd_route = [&](const MotionEffect&, const MotionDeliveryView& view) {
        EXPECT_TRUE(view.updating);
        EXPECT_EQ(view.state, &s.player);
        // The same call from a receiver of an install throws, but during a frame the request is
        // dropped silently. next_id is still 3 at the end, which shows that no id was used up. The
        // nested frame does throw, so its text is collected.
        s.controller.install(MotionRequest(2, 0.0f), MotionInstallMode::replace, s.hooks);
        errors.push_back(error_of([&] { s.frame(0.1f); }));
    };
    s.frame(1.0f);  // promotes record 2
    s.frame(0.1f);  // starts it: its notices reach the receiver
    EXPECT_FALSE(errors.empty());
    for (const std::string& e : errors) {
        EXPECT_EQ(e, "Recursive animation controller operation is unsupported");
    }
    EXPECT_EQ(s.controller.next_id, 3u);

    AnimationController full;
    // The limit is 256 stored records, and queued ones count towards it; with 255, one more fits
    // and gets id 1. A next_id of the largest 64-bit value or of 0 is refused as well.
    for (int i = 0; i < 256; ++i) full.queued.push_back(ControllerRecord{});
    EXPECT_EQ(error_of([&] { full.add_record(MotionRequest()); }),
              "Motion controller record limit");
    full.queued.pop_back();
    EXPECT_EQ(full.add_record(MotionRequest()).id, 1u);
    full.queued.clear();
    full.next_id = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(error_of([&] { full.add_record(MotionRequest()); }),
              "Motion controller record limit");
    full.next_id = 0;
    EXPECT_EQ(error_of([&] { full.add_record(MotionRequest()); }),
              "Motion controller record limit");
}

TEST(AnimationController, FindGroupMatchesByLeafOrGroup) {
    const AnimationGraph graph({test::scene_leaf("walk"), test::scene_leaf("run", 1.0f, true, 4)});
    auto group = [](std::uint64_t key, std::int32_t id, std::vector<std::uint64_t> nodes) {
        AnimationPlayerGroup g;
        g.host_key = key;
        g.group_id = id;
        for (std::uint64_t n : nodes) g.contributions.push_back({n, 0.5f, true, {}});
        return g;
    };
    const std::vector<AnimationPlayerGroup> groups = {group(1, -1, {0}), group(1, 4, {1}),
                                                      group(2, 4, {1, 1}), group(2, 9, {0, 1})};
    struct Case {
        std::uint64_t id;
        bool by_leaf;
        std::uint64_t leaf;
        std::int32_t group;
        int expected;  // index into groups, -1 none
    };
    // A match needs the record's id as host_key. A leaf search also compares the group id: leaf 1
    // under -1 finds nothing because groups[1] has id 4. Without by_leaf, -1 finds nothing
    // although groups[0] has that id. Id 4 occurs under two hosts, and the record's id decides
    // between groups[1] and groups[2]. Leaf 0 with group 9 must find nothing, even though
    // groups[3] lists leaf 0.
    const std::vector<Case> cases = {
        {1, true, 0, -1, 0},   {1, true, 1, -1, -1}, {1, true, 0, 4, -1},
        {1, false, 0, -1, -1}, {1, false, 0, 4, 1},  {2, false, 0, 4, 2},
        {2, false, 0, 9, 3},   {2, true, 0, 9, -1},  {3, false, 0, 4, -1},
    };
    const AnimationController controller;
    for (const Case& c : cases) {
        ControllerRecord record;
        record.id = c.id;
        record.request.by_leaf = c.by_leaf;
        record.request.leaf = c.leaf;
        record.request.group = c.group;
        const AnimationPlayerGroup* found = controller.find_group(record, groups, graph);
        EXPECT_EQ(found == nullptr ? -1 : static_cast<int>(found - groups.data()), c.expected)
            << c.id << c.by_leaf << c.leaf << c.group;
    }
}

// Unrolls both ranges past 1.0 where they wrap, then tries the hook one turn earlier, in place and
// one turn later. Playing 0.95 to 0.05 against a hook from 0.9 to 0.1 gives [0.95, 1.05) and [0.9,
// 1.1], which overlap. Playing 0.15 to 0.85 meets neither [0.9, 1.1] nor [-0.1, 0.1].
bool crossing_model(double a, double b, double c, double d) {
    // With a equal to b the played range is empty, but the comparison below still accepts a hook
    // that began strictly before a and has not ended. Doubles keep low bits that a float could
    // lose when 1.0 is added.
    const double played_end = a <= b ? b : b + 1.0;  // [a, played_end)
    const double hook_end = c <= d ? d : d + 1.0;    // [c, hook_end]
    for (double shift : {-1.0, 0.0, 1.0}) {
        if (a <= hook_end + shift && c + shift < played_end) return true;
    }
    return false;
}

TEST(PhaseHooks, CrossingAgreesWithTheShiftedIntervalModel) {
    EXPECT_TRUE(phase_hook_crossed(0.95f, 0.05f, 0.9f, 0.1f));
    EXPECT_FALSE(phase_hook_crossed(0.15f, 0.85f, 0.9f, 0.1f));
    EXPECT_TRUE(phase_hook_crossed(0.2f, 0.3f, 0.3f, 0.3f) == false);
    EXPECT_TRUE(phase_hook_crossed(0.2f, 0.3f, 0.2f, 0.2f));
    // The engine gives the same numbers for this seed everywhere, but another standard library may
    // map them to other phases, so a failure prints its four values.
    std::mt19937 random(46);
    // Phases and hook ends in [0, 1).
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> grid(0, 7);
    for (int i = 0; i < 20000; ++i) {
        // Half the draws on a coarse grid so that equal ends occur.
        auto draw = [&] { return i % 2 == 0 ? unit(random) : grid(random) / 8.0f; };
        const float a = draw(), b = draw(), c = draw(), d = draw();
        ASSERT_EQ(phase_hook_crossed(a, b, c, d), crossing_model(a, b, c, d))
            << a << " " << b << " " << c << " " << d;
    }
    EXPECT_EQ(error_of([] { phase_hook_crossed(0.5f, 0.25f, 0.0f, kNaN); }),
              "Motion controller nonfinite value");
}

TEST(PhaseHooks, WrappingHookFiresAcrossTheLoop) {
    ControllerScene s;
    MotionRequest r = tagged(0, 0.0f, 100);
    r.by_leaf = true;
    r.leaf = 0;
    r.start_phase = 0.95f;
    r.phase_hooks = {{0.9f, 0.1f, 77, 500}, {0.3f, 0.4f, 78, 501}};
    s.install(r, MotionInstallMode::replace);
    std::vector<std::pair<float, float>> fired;
    s.hooks.odd_route = [&](const MotionEffect& e, const MotionDeliveryView& view) {
        if (e.slot >= 7) {
            EXPECT_EQ(e, callback(1, 500, 77, 7));
            // The view shows the player as it stood before this frame's advance, so frame 2 reads
            // the step from 0.95 to 0.05 made by frame 1. Frame 1 fires as well, because the
            // record starts at 0.95, inside the hook.
            const AnimationPlayerGroup& g = view.state->groups.at(0);
            fired.push_back({g.clock.previous_phase, g.clock.phase});
        }
    };
    s.frame(0.1f);  // the group starts at 0.95 and plays to 0.05
    s.frame(0.1f);  // played 0.95 -> 0.05: crosses the hook
    s.frame(0.1f);  // played 0.05 -> 0.15: still inside [0.9, 1.1]
    s.frame(0.1f);  // 0.15 -> 0.25: no
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_FLOAT_EQ(fired[1].first, 0.95f);
    EXPECT_NEAR(fired[1].second, 0.05f, 1e-6f);

    // Hooks of a record whose group cannot be found are an error.
    ControllerScene broken;
    MotionRequest lost = tagged(0, 0.0f, 100);
    // Without phase hooks an unresolved group merely means no time left; with them the frame needs
    // the group's phases, and so it throws.
    lost.group = 3;
    lost.phase_hooks = {{0.1f, 0.2f, 1, 1}};
    broken.install(lost, MotionInstallMode::replace);
    EXPECT_EQ(error_of([&] { broken.frame(0.1f); }), "Phase hooks require a resolved group");
}

struct TransferScene {
    PlayerScene scene;
    // The initializer sets the anchors before it asks the scene for its state, which works because
    // scene is declared first. The view points into this object, so a copy would still refer to
    // the first one's state.
    AnimationPlayerState state = [this] {
        scene.anchors = {1, 2};
        return scene.state();
    }();
    MotionDeliveryView view;

    TransferScene() {
        view.state = &state;
        view.channel_state = &state;
        AnimationRootAnchor& source = *state.find_anchor(1);
        source.root_state.rotation = {0.0f, 0.0f, std::sin(0.4f), std::cos(0.4f)};
        source.root_state.position = {1.0f, 2.0f, 3.0f, 1.0f};
        // A count other than 0 makes it visible when a transfer resets the destination's steps.
        state.find_anchor(2)->root_state.steps = 9;
    }
    const RootAnimationState& destination() { return state.find_anchor(2)->root_state; }
};

// Hamilton product of quaternions stored as x, y, z, w. The order matters in the checks: composing
// expects product(r, source), while the world heading starts from product(source, r).
Float4 product(const Float4& a, const Float4& b) {
    return {a[3] * b[0] + b[3] * a[0] + (a[1] * b[2] - a[2] * b[1]),
            a[3] * b[1] + b[3] * a[1] + (a[2] * b[0] - a[0] * b[2]),
            a[3] * b[2] + b[3] * a[2] + (a[0] * b[1] - a[1] * b[0]),
            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// Compares component by component, so q and -q count as different although they describe the same
// rotation.
void expect_near4(const Float4& a, const Float4& b) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], 1e-6f) << i;
}

TEST(MotionDeliveryView, WorldTransfers) {
    const Float4 source_rotation{0.0f, 0.0f, std::sin(0.4f), std::cos(0.4f)};
    {
        TransferScene t;
        t.view.transfer_world_placement(2, 1);
        expect_near4(t.destination().rotation, source_rotation);
        EXPECT_EQ(t.destination().position, (Float4{1.0f, 2.0f, 3.0f, 1.0f}));
        EXPECT_EQ(t.destination().steps, 0u);
    }
    {
        TransferScene t;
        AnimationRootAnchor& to = *t.state.find_anchor(2);
        to.has_reference = true;
        to.reference.rotation = {std::sin(0.1f), 0.0f, 0.0f, std::cos(0.1f)};
        const Float4 position_before = to.root_state.position;
        t.view.transfer_world_orientation(2, 1);
        // The conjugate of a unit quaternion is its inverse, so the expected rotation is the
        // source with the reference taken off in front. y and z are plain zeros because the
        // reference turns about x alone. Unlike a placement transfer, this one leaves the
        // position.
        const Float4 conj{-to.reference.rotation[0], 0.0f, 0.0f, to.reference.rotation[3]};
        expect_near4(t.destination().rotation, product(conj, source_rotation));
        EXPECT_EQ(t.destination().position, position_before);
        EXPECT_EQ(t.destination().steps, 0u);
    }
    {
        TransferScene t;
        const Float4 r{0.0f, std::sin(0.2f), 0.0f, std::cos(0.2f)};
        t.view.compose_orientation(2, 1, r);
        expect_near4(t.destination().rotation, product(r, source_rotation));
    }
    {
        TransferScene t;
        const Float4 r{std::sin(0.3f), 0.0f, 0.0f, std::cos(0.3f)};
        t.view.apply_world_heading(2, 1, r);
        const Float4 q = product(source_rotation, r);
        const Matrix16 m = pose_matrix({q[0], q[1], q[2], q[3], 0.0f, 0.0f, 0.0f, 1.0f});
        // Makes sure that this case reads the yaw from the x axis, m[0] and m[1]. The turn r about
        // x leaves that axis alone, so the yaw is the source's 0.8; the tilt is dropped and the
        // result is a pure turn about z.
        ASSERT_GT(m[6], m[2]);
        const float yaw = std::atan2(m[1], m[0]);
        expect_near4(t.destination().rotation,
                     {0.0f, 0.0f, std::sin(yaw / 2.0f), std::cos(yaw / 2.0f)});
        EXPECT_NEAR(yaw, 0.8f, 1e-5f);
    }
    {
        // The x axis straight up (a quarter turn about y): the y axis gives the yaw.
        TransferScene t;
        t.state.find_anchor(1)->root_state.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
        // r tips the x axis straight up and then turns by 0.5 about z. m[0] and m[1] are close to
        // 0 there and give no usable angle, so the yaw comes from the y axis as atan2(-m[4],
        // m[5]), which is 0.5.
        const float h = std::sqrt(0.5f);
        const Float4 r =
            product({0.0f, 0.0f, std::sin(0.25f), std::cos(0.25f)}, {0.0f, -h, 0.0f, h});
        const Matrix16 m = pose_matrix({r[0], r[1], r[2], r[3], 0.0f, 0.0f, 0.0f, 1.0f});
        ASSERT_NEAR(m[2], 1.0f, 1e-6f);
        ASSERT_LE(m[6], m[2]);
        const float yaw = std::atan2(-m[4], m[5]);
        t.view.apply_world_heading(2, 1, r);
        EXPECT_EQ(t.destination().rotation,
                  (Float4{0.0f, 0.0f, std::sin(yaw / 2.0f), std::cos(yaw / 2.0f)}));
        EXPECT_NEAR(yaw, 0.5f, 1e-5f);
    }
    TransferScene t;
    const RootAnimationState before = t.destination();
    // No anchor 7 exists in this scene. A missing root is refused as source and as destination,
    // and a NaN rotation is refused too; the unchanged steps and rotation at the end show that no
    // failed call wrote to the destination.
    EXPECT_EQ(error_of([&] { t.view.transfer_world_orientation(2, 7); }),
              "Animation world transfer root unavailable");
    EXPECT_EQ(error_of([&] { t.view.transfer_world_placement(7, 1); }),
              "Animation world transfer root unavailable");
    EXPECT_EQ(error_of([&] {
                  t.view.compose_orientation(7, 1, {0, 0, 0, 1});
              }),
              "Animation orientation composition root unavailable");
    EXPECT_EQ(error_of([&] {
                  t.view.apply_world_heading(2, 7, {0, 0, 0, 1});
              }),
              "Animation world heading root unavailable");
    EXPECT_EQ(error_of([&] {
                  t.view.compose_orientation(2, 1, {kNaN, 0, 0, 1});
              }),
              "Root animation: nonfinite arithmetic or input");
    EXPECT_EQ(t.destination().steps, before.steps);
    EXPECT_EQ(t.destination().rotation, before.rotation);
}

TEST(MotionDeliveryView, ChannelCallbacks) {
    TransferScene t;
    std::vector<float> targets;
    // The wrappers return new views and leave t.view without a value channel, yet the views share
    // the state through their pointers. The value callback turns 0.25 into 0.5, which is both
    // returned and stored in scalar_channels[1]. Index 2 lies past the state's channels and is
    // refused.
    const MotionDeliveryView view = with_target_callback(
        with_value_callback(t.view, [](std::uint64_t, float v) { return v * 2.0f; }),
        [&](std::uint64_t index, float a, float b, float c, std::uint8_t flag) {
            targets = {static_cast<float>(index), a, b, c, static_cast<float>(flag)};
        });
    EXPECT_FALSE(t.view.has_value_channel(0));
    EXPECT_TRUE(view.has_value_channel(1));
    EXPECT_FALSE(view.has_value_channel(2));
    EXPECT_EQ(view.set_value_channel(1, 0.25f), 0.5f);
    EXPECT_EQ(t.state.scalar_channels[1], 0.5f);
    view.set_target_channel(0, 1.0f, 2.0f, 3.0f, 1);
    EXPECT_EQ(targets, (std::vector<float>{0.0f, 1.0f, 2.0f, 3.0f, 1.0f}));
    EXPECT_EQ(error_of([&] { view.set_value_channel(2, 1.0f); }),
              "Animation callback has no resolved scalar channel");
    EXPECT_EQ(error_of([&] { view.set_target_channel(2, 1.0f, 1.0f, 1.0f, 0); }),
              "Animation callback has no resolved target channel");
}

}  // namespace
}  // namespace tovik::controller_tests

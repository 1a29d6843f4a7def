/*
 * Runs run_ledge_action against a recording fake host and checks what it returns and which host
 * callbacks it makes. Level supplies the canned inputs (owner matrix, floor and edge points,
 * motion lookup) and stores the calls that come back. A test builds a message from flag bits,
 * passes level.host() into the action, then compares motion names, installs, root placements and
 * the call log. Because the recorders append, expectations on the log depend on call order and on
 * starting from a fresh Level.
 */
#include "ledge_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::ledge_actions_test {

using test::error_of;

constexpr std::uint64_t kActor = 0x900;

// Must outlive the host it hands out: the callbacks capture this, so they read the points and the
// unknown list at call time and write into these vectors. Changing a field after host() still
// takes effect.
struct Level {
    std::vector<std::string> unknown;
    std::vector<std::string> log;
    std::vector<std::pair<MotionRequest, MotionInstallMode>> installs;
    std::vector<RootParentTransform> roots;
    std::array<float, 4> floor_point{0, 0, 0, 1};
    std::array<float, 4> edge_point{0, 0, 4, 1};

    ActorLedgeActionHost host() {
        ActorLedgeActionHost h;
        // Identity rotation with translation (10, 20, 30), returned for any owner id. A local
        // point therefore just gains the translation: (1, 2, 3) becomes (11, 22, 33).
        h.owner_matrix = [](std::uint64_t) -> std::optional<Matrix16> {
            return Matrix16{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
        };
        h.set_root_parent = [this](const RootParentTransform& t) { roots.push_back(t); };
        h.bind_support = [this](std::uint64_t slot, const ActorLedgeSupportBinding&) {
            log.push_back("bind " + std::to_string(slot));
        };
        h.floor_root_point = [this] { return floor_point; };
        h.edge_root_point = [this] { return edge_point; };
        // A name listed in unknown gets a default-constructed registration; any other name, the
        // empty one included, resolves to node 5.
        h.motion_lookup = [this](std::string_view name) {
            ActorMotionRegistration r;
            if (std::find(unknown.begin(), unknown.end(), name) != unknown.end()) return r;
            r.node = 5;
            r.has_node = true;
            return r;
        };
        // Node 9 differs from the lookup's 5, which keeps the two sources distinguishable.
        h.retained_motion = [] {
            ActorMotionRegistration r;
            r.node = 9;
            r.has_node = true;
            return r;
        };
        h.install_motion = [this](const MotionRequest& r, MotionInstallMode m) {
            installs.push_back({r, m});
        };
        h.set_ladder_parent = [this](const RootParentTransform&) {
            log.push_back("ladder parent");
        };
        // Only the height is logged. std::to_string prints six decimals, so 32 appears as "mount
        // 32.000000".
        h.ladder_mount_point = [this](const std::array<float, 4>& p) {
            log.push_back("mount " + std::to_string(p[2]));
        };
        return h;
    }
};

ActorLedgeActionMessage message(std::uint32_t flags) {
    ActorLedgeActionMessage m;
    m.action = 14;
    m.flags = flags;
    m.placement.position = {1, 2, 3, 1};
    return m;
}

TEST(LedgeAction, ClimbsAndHangs) {
    struct Case {
        const char* what;
        std::uint32_t flags;
        float edge_height;
        std::vector<std::string> motions;
        float blend_out;
        std::uint32_t mask;
    };
    // With 0x2, adding 0x4 switches the clip from 4 to 8, and adding 0x100 gives the jump-grab and
    // hang clips. With 0x8 the edge height decides: 4.4 still takes Climb4, 4.5 already takes
    // HangClimbUp. Between 4.5 and 6 the expected fade-out falls by 0.5 over 1.5 units, ending
    // below zero, so a negative value is an expected result here.
    const std::vector<Case> cases = {
        {"climb down 4", 0x2, 4, {"animClimbDown4", ""}, 0.5f, 0x2c},
        {"climb down 8", 0x2 | 0x4, 4, {"animClimbDown8", ""}, 0.5f, 0x2c},
        {"hang over a drop",
         0x2 | 0x100,
         4,
         {"animClimbDown8", "DATA_ID_JumpGrabLedge", "sliderHang"},
         0.5f,
         0x2c},
        {"climb 4", 0x8, 4.4f, {"DATA_ID_Climb4", ""}, 0.5f, 0x28},
        {"climb up 4.5", 0x8, 4.5f, {"DATA_ID_HangClimbUp", ""}, 0.33333334f, 0x28},
        {"climb up 6", 0x8, 6, {"DATA_ID_HangClimbUp", ""}, -0.16666669f, 0x28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh state per row, since installs[0] and the log comparison would otherwise pick up
        // calls from earlier rows.
        Level level;
        level.edge_point[2] = c.edge_height;
        ActorAnimationReceiverState receiver;
        ActorMotionPriority priority;
        std::optional<MotionTiming> pending;
        const LedgeActionOutcome out = run_ledge_action(receiver, &priority, pending, kActor, 0,
                                                        0.0f, message(c.flags), level.host());
        EXPECT_EQ(out.handled, 1);
        EXPECT_EQ(out.motions, c.motions);
        // Compared with a few units of float rounding allowed, as these values are results of
        // arithmetic and not exact literals.
        EXPECT_FLOAT_EQ(level.installs[0].first.fade_out, c.blend_out);
        EXPECT_EQ(level.installs[0].second, MotionInstallMode::crossfade);
        EXPECT_EQ(level.installs.back().second, MotionInstallMode::queue);
        EXPECT_EQ(priority.mask, c.mask);
        EXPECT_EQ(priority.top, 5);
        EXPECT_NE(receiver.action_mask & 0x2u, 0u);
        EXPECT_FALSE(pending.has_value());
        // Whole-log equality also proves that no ladder callback ran and that slot 1 was bound
        // just once.
        EXPECT_EQ(level.log, std::vector<std::string>{"bind 1"});
    }
}

TEST(LedgeAction, LadderMountsAndOwners) {
    Level level;
    ActorAnimationReceiverState receiver;
    ActorMotionPriority priority;
    std::optional<MotionTiming> pending;
    ActorLedgeActionMessage side = message(0x1000 | 0x10000);
    side.has_owner = 1;
    side.owner = 3;
    const LedgeActionOutcome out =
        run_ledge_action(receiver, &priority, pending, kActor, 0, 0.0f, side, level.host());
    EXPECT_EQ(out.motions, (std::vector<std::string>{"animLadderGetOnRight_LeftHand",
                                                     "sliderLadderClimbStop_LeftHand"}));
    // Placed under the owner (30 up) and one foot lower for a side edge.
    EXPECT_EQ(level.roots[0].position, (Float4{11, 22, 32, 1}));
    // Pins the order: both supports are bound before the two parent calls, and the mount point
    // comes last. Its 32 is the same lowered height as the root, 30 + 3 - 1.
    EXPECT_EQ(level.log, (std::vector<std::string>{"bind 1", "bind 2", "ladder parent",
                                                   "ladder parent", "mount 32.000000"}));
    ASSERT_EQ(level.installs[0].first.phase_hooks.size(), 2u);
    EXPECT_EQ(level.installs[0].first.phase_hooks[0].value, 92);
    EXPECT_EQ(level.installs[0].first.phase_hooks[1].from, 0.65f);

    // The top mount is not lowered; without a priority record nothing is bound.
    Level top;
    // Negative zero compares equal to zero, so this call goes through, whereas 0.001 is turned
    // down in the last test.
    const LedgeActionOutcome o2 = run_ledge_action(receiver, nullptr, pending, kActor, 0, -0.0f,
                                                   message(0x1000 | 0x2000), top.host());
    EXPECT_EQ(o2.motions[0], "animLadderGetOnTop");
    // This message sets no owner, so the height stays at its own 3, with neither the 30 of the
    // owner matrix nor the lowering by 1.
    EXPECT_EQ(top.roots[0].position[2], 3.0f);
    EXPECT_EQ(top.log, std::vector<std::string>{"ladder parent"});
    EXPECT_EQ(top.installs[0].first.phase_hooks.size(), 3u);
}

// Each ladder mount raises motion effect 92 for the mounting actor at its own
// points of the mount clip, one cue per point with both ends at the point.
TEST(LedgeAction, LadderMountEffectCuesPerClip) {
    struct Case {
        const char* what;
        std::uint32_t flags;
        const char* clip;
        std::vector<float> points;
    };
    // Two rows set competing bits to fix the precedence: bit 14 wins over bit 16 in the first, and
    // bit 13 wins over bit 14 in the last.
    const Case cases[] = {
        {"left hand (bit 14)", 0x1000 | 0x4000 | 0x10000, "animLadderGetOn_LeftHand", {0.33f, 0.85f}},
        {"from the right (bit 16)", 0x1000 | 0x10000, "animLadderGetOnRight_LeftHand", {0.6f, 0.65f}},
        {"from the left (bit 17)", 0x1000 | 0x20000, "animLadderGetOnLeft_LeftHand", {0.55f, 0.65f}},
        {"the top mount", 0x1000 | 0x2000 | 0x4000, "animLadderGetOnTop", {0.6f, 0.625f, 0.975f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Level level;
        ActorAnimationReceiverState receiver;
        ActorMotionPriority priority;
        std::optional<MotionTiming> pending;
        const LedgeActionOutcome out = run_ledge_action(receiver, &priority, pending, kActor, 0,
                                                        0.0f, message(c.flags), level.host());
        ASSERT_EQ(out.motions.size(), 2u);
        EXPECT_EQ(out.motions[0], c.clip);
        const std::vector<MotionPhaseHook>& cues = level.installs.at(0).first.phase_hooks;
        // Has to be an ASSERT, because the loop below indexes points by the cue count and would
        // run past its end if there were extra cues.
        ASSERT_EQ(cues.size(), c.points.size());
        for (std::size_t i = 0; i < cues.size(); ++i) {
            EXPECT_EQ(cues[i].from, c.points[i]);
            EXPECT_EQ(cues[i].to, c.points[i]);
            EXPECT_EQ(cues[i].value, 92);
            EXPECT_EQ(cues[i].target, kActor);
        }
        // The climb stop that follows raises no effect.
        EXPECT_TRUE(level.installs.at(1).first.phase_hooks.empty());
    }
}

TEST(LedgeAction, UnhandledAndNotHosted) {
    Level level;
    ActorAnimationReceiverState receiver;
    std::optional<MotionTiming> pending;
    // Flag 0x2 is handled elsewhere with 0 as the fifth argument; passing 2 there is enough to get
    // handled 0.
    EXPECT_EQ(run_ledge_action(receiver, nullptr, pending, kActor, 2, 0, message(0x2), level.host())
                  .handled,
              0);
    EXPECT_EQ(
        run_ledge_action(receiver, nullptr, pending, kActor, 0, 0.001f, message(0x2), level.host())
            .handled,
        0);
    // Slot 0: only the placement.
    const LedgeActionOutcome slot0 =
        run_ledge_action(receiver, nullptr, pending, kActor, 0, 0, message(0x1), level.host());
    EXPECT_EQ(slot0.handled, 1);
    EXPECT_TRUE(slot0.motions.empty());
    // An unknown motion installs nothing and the action goes on.
    level.unknown = {"animClimbDown4"};
    EXPECT_EQ(run_ledge_action(receiver, nullptr, pending, kActor, 0, 0, message(0x2), level.host())
                  .motions,
              std::vector<std::string>{""});

    struct Case {
        std::uint32_t flags;
        const char* message;
    };
    // Each flag is tried alone, and the full text is compared, so rewording an error breaks this
    // test. The elements spell out Case because a range-for cannot deduce a type from bare braces.
    for (const Case& c :
         {Case{0x80, "Actor ledge action: air catch (001a1c80) is not hosted"},
          Case{0x20, "Actor ledge action: jump-to-grab (action 0x14, 001914c0) is not hosted"},
          Case{0x1000,
               "Actor ledge action: ladder mount without bits 13/14/16/17 (empty node "
               "name, 0018c5a0 index-0 fallback) is not native"}}) {
        EXPECT_EQ(error_of([&] {
                      run_ledge_action(receiver, nullptr, pending, kActor, 0, 0, message(c.flags),
                                       level.host());
                  }),
                  c.message);
    }
    // Clears one callback in a copy of an otherwise full host, showing that a single gap is enough
    // for the action to be refused.
    ActorLedgeActionHost partial = level.host();
    partial.install_motion = nullptr;
    EXPECT_EQ(error_of([&] {
                  run_ledge_action(receiver, nullptr, pending, kActor, 0, 0, message(0x2), partial);
              }),
              "Actor ledge action: complete host required");
}

}  // namespace tovik::ledge_actions_test

/*
 * Feeds scripted player positions to the traversal detector, one sample per frame, and checks
 * which climbs, jumps, drops and crawls it reports and when. A special sample opens a traversal,
 * six calm samples in a row settle it, and it is then held until a landing is found, thirty frames
 * pass or the player teleports. The detector carries all this state between calls, so the order
 * and number of samples in each test matter. Tests read both the reported traversals and the
 * detector's own fields.
 */
#include "coop_traversal.h"

#include <gtest/gtest.h>

#include "coop_test_level.h"

namespace coop_traversal_test {
namespace {

using tovik::CoopLinkType;
using tovik::CoopPlayerSample;
using tovik::CoopTraversal;
using tovik::test::coop_point;

// A scripted player: one sample per call, frames counting from 1.
struct ScriptedPlayer {
    // Carries the state from one sample to the next, so each test needs its own ScriptedPlayer.
    tovik::CoopTraversalDetector detector;
    tovik::CoopPartnerTuning tuning;
    std::uint32_t frame = 0;
    std::vector<CoopTraversal> found;
    // Runs parallel to found: entry i is the frame in which found[i] was reported, which may be
    // long after its end_frame.
    std::vector<std::uint32_t> found_at;

    void at(float x, float y, float z, std::uint32_t state = 0, std::uint8_t jump = 0,
            std::uint8_t crouch = 0, std::uint8_t zone = 0) {
        CoopPlayerSample s;
        // Incremented before use, so the first sample is frame 1.
        s.frame = ++frame;
        s.position = coop_point(x, y, z);
        s.state = state;
        s.jump = jump;
        s.crouch = crouch;
        s.crawl_zone = zone;
        for (CoopTraversal& t : tovik::coop_detect_traversals(detector, tuning, s)) {
            found.push_back(std::move(t));
            found_at.push_back(frame);
        }
    }
    // Repeats calm samples at one spot: no state bits, no jump, no crouch. Six of them settle an
    // open traversal.
    void stand(float x, float y, float z, int frames) {
        for (int i = 0; i < frames; ++i) at(x, y, z);
    }
    void special(float x, float y, float z, std::uint32_t state, int frames,
                 std::uint8_t jump = 0) {
        for (int i = 0; i < frames; ++i) at(x, y, z, state, jump);
    }
};

TEST(CoopSpecialMove, StateBitsJumpFlagAndCrouchingInACrawlZone) {
    struct Case {
        std::uint32_t state;
        std::uint8_t jump, crouch, zone;
        bool special;
    };
    // Crouching counts only together with the crawl zone; either alone is false. The bits 0x200
    // and 0x100000 show that a nonzero state is not enough.
    const Case cases[] = {
        {0, 0, 0, 0, false},      {0x2, 0, 0, 0, true},    {0x400, 0, 0, 0, true},
        {0x80000, 0, 0, 0, true}, {0x200, 0, 0, 0, false}, {0x100000, 0, 0, 0, false},
        {0, 1, 0, 0, true},       {0, 0, 1, 0, false},     {0, 0, 0, 1, false},
        {0, 0, 1, 1, true},
    };
    for (const Case& c : cases) {
        CoopPlayerSample s;
        s.state = c.state;
        s.jump = c.jump;
        s.crouch = c.crouch;
        s.crawl_zone = c.zone;
        EXPECT_EQ(tovik::coop_player_in_special_move(s), c.special) << std::hex << c.state;
    }
}

TEST(CoopTraversalDetection, AClimbEndingOnTheLedgeWaitsThirtyFramesForItsLanding) {
    ScriptedPlayer p;
    p.at(0, 0, 0);
    p.at(2.2f, 0, 0);
    p.at(4.4f, 0, 0);
    p.special(4.8f, 0, 1, 0x2, 4);  // frames 4-7
    p.stand(5, 0, 2, 6);            // settles on frame 13
    EXPECT_TRUE(p.found.empty());
    // The climb is complete but still waits for a landing, so it sits in the detector and has not
    // been reported.
    EXPECT_TRUE(p.detector.has_held);
    // This spot is only 0.5 from the end, too near to be a landing, so the wait has to run its
    // full length.
    p.stand(5.5f, 0, 2, 29);  // frame 42: 29 frames after its end
    EXPECT_TRUE(p.found.empty());
    p.at(5.5f, 0, 2);  // frame 43: 30 frames after
    ASSERT_EQ(p.found.size(), 1u);
    const CoopTraversal& t = p.found[0];
    EXPECT_EQ(t.kind, CoopLinkType::climb);
    // The start is the last calm position before the climb, not the first climbing sample at 4.8.
    EXPECT_EQ(t.start, coop_point(4.4f, 0, 0));
    EXPECT_EQ(t.end, coop_point(5, 0, 2));
    EXPECT_FALSE(t.has_landing);
    EXPECT_EQ(t.start_frame, 4u);
    EXPECT_EQ(t.end_frame, 13u);
    EXPECT_FLOAT_EQ(t.height_change, 2.0f);
    // Places at 0, 2.2 and 4.4, all from before the climb.
    EXPECT_EQ(t.standing_places.size(), 3u);
    EXPECT_EQ(p.found_at[0], 43u);
}

TEST(CoopTraversalDetection, TheFirstPlaceClearOfTheEndIsTheLanding) {
    ScriptedPlayer p;
    p.at(0, 0, 0);
    p.special(0.5f, 0, 1, 0x2, 3);
    p.stand(1, 0, 2, 6);
    p.at(2, 0, 2);
    p.at(3.1f, 0, 2);  // 2.1 from the end: not yet
    EXPECT_TRUE(p.found.empty());
    // From x = 1 this is 2.2 away, the least distance for a landing, and the climb is reported in
    // the same frame.
    p.at(3.2f, 0, 2);  // 2.2
    ASSERT_EQ(p.found.size(), 1u);
    EXPECT_TRUE(p.found[0].has_landing);
    EXPECT_EQ(p.found[0].landing, coop_point(3.2f, 0, 2));
    // A typed traversal leaves only its end as a standing place, then the walk on.
    EXPECT_EQ(p.detector.standing_places.size(), 2u);
    EXPECT_EQ(p.detector.standing_places[0], coop_point(1, 0, 2));
}

TEST(CoopTraversalDetection, KindsByFlagsAndHeight) {
    struct Case {
        const char* what;
        std::uint32_t state;
        std::uint8_t jump;
        float end_z;
        CoopLinkType kind;
    };
    // The start is at height 0, so end_z is the height change. The limit of -0.8 belongs to
    // climbing down. When several bits are set, buddy climb wins over ladder and ladder over
    // climb.
    const Case cases[] = {
        {"climb down at exactly -0.8", 0x2, 0, -0.8f, CoopLinkType::climb_down},
        {"climb at -0.79", 0x2, 0, -0.79f, CoopLinkType::climb},
        {"fall by the jump flag", 0, 1, -1.0f, CoopLinkType::drop},
        {"fall by state bits", 0x800, 0, -3.0f, CoopLinkType::drop},
        {"jump on the level", 0x400, 0, 0.0f, CoopLinkType::jump},
        {"ladder with climb bits", 0x10002, 0, 3.0f, CoopLinkType::ladder},
        {"buddy climb over everything", 0x30002, 1, 3.0f, CoopLinkType::buddy_climb},
        {"bits outside the special mask start nothing", 0x200000, 0, 0.0f, CoopLinkType::none},
    };
    for (const Case& c : cases) {
        ScriptedPlayer p;
        p.at(0, 0, 0);
        p.special(0.5f, 0, 0, c.state, 2, c.jump);
        // Forty calm frames are more than the six to settle and thirty to wait, so a traversal
        // begun by mistake would have been reported by then.
        if ((c.state & tovik::kCoopSpecialMoveBits) == 0 && c.jump == 0) {
            // Bits outside the special mask never start a traversal.
            p.stand(1, 0, c.end_z, 40);
            EXPECT_TRUE(p.found.empty()) << c.what;
            continue;
        }
        p.stand(1, 0, c.end_z, 6);
        // The step of 9 is over the teleport limit of 5.0, which saves waiting out the thirty
        // frames.
        p.at(10, 0, c.end_z);  // a teleport emits whatever is held
        ASSERT_EQ(p.found.size(), 1u) << c.what;
        EXPECT_EQ(p.found[0].kind, c.kind) << c.what;
    }
}

TEST(CoopTraversalDetection, ACrouchedPlayerStaysInTheCrawlUntilStandingUp) {
    ScriptedPlayer p;
    p.at(0, 0, 0);
    p.at(2.2f, 0, 0);
    // The zone is needed to begin the crawl but not to stay in it: the next four samples are
    // outside, and crouching alone keeps it open.
    for (int i = 1; i <= 4; ++i) p.at(2.2f + 1.2f * i, 0, 0, 0, 0, 1, 1);  // in the zone
    for (int i = 5; i <= 8; ++i) p.at(2.2f + 1.2f * i, 0, 0, 0, 0, 1, 0);  // out, still crouched
    EXPECT_TRUE(p.detector.in_traversal);
    EXPECT_FALSE(p.detector.settling);
    p.stand(12, 0, 0, 6);  // standing up
    EXPECT_TRUE(p.detector.has_held);
    EXPECT_EQ(p.detector.held.kind, CoopLinkType::crawl);
    EXPECT_EQ(p.detector.held.start, coop_point(2.2f, 0, 0));
    // Path points at least 2.2 apart from the entry on: 4.6, 7.0, 9.4, 11.8.
    ASSERT_EQ(p.detector.held.path.size(), 4u);
    EXPECT_NEAR(p.detector.held.path[0][0], 4.6f, 1e-5f);
    EXPECT_NEAR(p.detector.held.path[3][0], 11.8f, 1e-5f);
}

TEST(CoopTraversalDetection, ASpecialSampleDuringSettlingContinuesTheSameTraversal) {
    ScriptedPlayer p;
    p.at(0, 0, 0);
    p.special(0.5f, 0, 1, 0x2, 2);
    // Five calm samples are one short of settling, so the next special sample still belongs to the
    // first climb.
    p.stand(1, 0, 2, 5);
    p.special(1, 0, 3, 0x2, 1);
    p.stand(1, 0, 4, 6);
    p.at(10, 0, 4);
    ASSERT_EQ(p.found.size(), 1u);
    EXPECT_EQ(p.found[0].start_frame, 2u);
    // Measured from the first start at height 0 to the last end at 4, across both parts.
    EXPECT_FLOAT_EQ(p.found[0].height_change, 4.0f);
}

TEST(CoopTraversalDetection, ATeleportAbandonsATraversalAndEmptiesTheStandingPlaces) {
    ScriptedPlayer p;
    p.at(0, 0, 0);
    p.at(2.2f, 0, 0);
    p.special(2.5f, 0, 1, 0x2, 2);
    // The distance from the last sample is about 17.5. The old climb is dropped unreported, and
    // because this sample is special itself, a new traversal opens at x = 20.
    p.at(20, 0, 0, 0x2);  // a jump of more than 5.0 while climbing
    EXPECT_EQ(p.detector.teleports, 1);
    EXPECT_TRUE(p.detector.in_traversal);  // the new sample starts afresh
    EXPECT_EQ(p.detector.start_position, coop_point(20, 0, 0));
    EXPECT_TRUE(p.detector.standing_places.empty());
    EXPECT_TRUE(p.found.empty());
}

TEST(CoopTraversalDetection, StandingPlacesAreSpacedAndCapped) {
    ScriptedPlayer p;
    // Steps of 1.5 stay below the teleport limit but are too short for a new place, so every
    // second sample counts, 3.0 apart. That makes 150 places, more than the cap.
    for (int i = 0; i < 300; ++i) p.at(1.5f * i, 0, 0);
    EXPECT_EQ(p.detector.standing_places.size(), 96u);
    for (std::size_t k = 1; k < p.detector.standing_places.size(); ++k) {
        EXPECT_GE(
            tovik::coop_distance(p.detector.standing_places[k - 1], p.detector.standing_places[k]),
            2.2f);
    }
    // The last place is sample 298, the newest that qualifies, so the cap gives up earlier places
    // and keeps the recent ones.
    EXPECT_FLOAT_EQ(p.detector.standing_places.back()[0], 1.5f * 298);
}

}  // namespace
}  // namespace coop_traversal_test

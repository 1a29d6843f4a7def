// The actor heading producer and step, with a recording host that applies
// each command to its own heading history and floor root.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "actor_heading.h"
#include "error_text.h"
#include "pose_matrix.h"
#include "zh_math.h"

#ifdef TOVIK_HAVE_HEADING_YAW_CASES
#include "heading_yaw_cases.h"
#endif

namespace tovik::actor_heading_tests {
namespace {

using test::error_of;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A quaternion turning by `angle` about the vertical (z) axis.
Float4 about_z(float angle) {
    // The order is x, y, z, w, with the sine and cosine of half the angle.
    return {0.0f, 0.0f, std::sin(angle / 2), std::cos(angle / 2)};
}

// The angles differ on purpose, so an expected command shows where its angle came from: 0.5 is the
// yaw of the world rotation, 0.3 the newest history entry, 0.25 the turn angle. The history index
// points at the last entry, and the turn rate of 0 keeps time out of the result until a test sets
// it.
ActorHeadingSnapshot standing(std::int32_t mode) {
    ActorHeadingSnapshot h;
    h.world_rotation = about_z(0.5f);
    h.history = {0.1f, 0.2f, 0.3f};
    h.history_index = 2;
    h.turn_angle = 0.25f;
    h.turn_rate = 0.0f;
    h.elapsed = 0.1f;
    h.mode = mode;
    return h;
}

ActorHeadingCommand face0(std::uint64_t index, float angle) {
    // Kind 0 writes an angle into the history entry at the index. The -1 in the last field is the
    // blend of every command built here except the heading of an arriving transition.
    return {0, index, angle, {}, -1.0f};
}
// Kind 1 sets the heading itself. The tests pass a blend of 0.5 for arriving transitions.
ActorHeadingCommand face1(float angle, float blend = -1.0f) {
    return {1, 0, angle, {}, blend};
}
// Kind 4 carries its flag as an angle of 1 or 0.
ActorHeadingCommand flag(bool set) {
    return {4, 0, set ? 1.0f : 0.0f, {}, -1.0f};
}
// Kind 3 has no data. In the expected lists it directly follows the floor root command.
ActorHeadingCommand restart() {
    return {3, 0, 0.0f, {}, -1.0f};
}

// The floor-root command for angle a as the console computes it.
ActorHeadingCommand floor_root(float a) {
    const float s = zh_math::sinf(a * 0.5f);
    const float c = zh_math::cosf(a * 0.5f);
    // The products with 0 are not idle: for a negative sine they give -0, and the text made by
    // describe prints that as "-0", so the comparison by text would notice a plain 0.
    return {2, 0, a, {0.0f * s, 0.0f * s, s, c}, -1.0f};
}

std::string describe(const ActorHeadingCommand& c) {
    char text[160];
    // Nine significant digits tell any two different floats apart, so equal texts mean equal
    // values, the sign of a zero included.
    std::snprintf(text, sizeof text, "k%d #%llu angle=%.9g rot=(%.9g %.9g %.9g %.9g) blend=%.9g",
                  c.kind, static_cast<unsigned long long>(c.index), c.angle, c.rotation[0],
                  c.rotation[1], c.rotation[2], c.rotation[3], c.blend);
    return text;
}

// As lists of strings, two command sequences can be compared in one check, and a failure prints
// them readably.
std::vector<std::string> describe(const std::vector<ActorHeadingCommand>& commands) {
    std::vector<std::string> out;
    for (const auto& c : commands) out.push_back(describe(c));
    return out;
}

float yaw_of(const ActorHeadingSnapshot& h) {
    // Mode 1 writes the yaw of the world rotation first.
    ActorHeadingSnapshot one = h;
    // The mode is changed on a copy, so the caller's snapshot stays as it was. The producer still
    // refuses the snapshot if its rotation or history is not acceptable.
    one.mode = 1;
    return produce_heading(one)[0].angle;
}

TEST(ActorHeading, HistoryBounds) {
    const std::string bounded = "Actor heading history is outside bounded domain";
    // A history holds 1 to 4096 entries and the index must lie inside it. 4096 entries with index
    // 4095 pass; 4097 entries fail whatever the index, and so does an index equal to the size.
    const struct {
        std::size_t entries;
        std::uint64_t index;
        std::string message;
    } cases[] = {{4096, 4095, ""},   {4096, 0, ""},   {1, 0, ""},      {4097, 4096, bounded},
                 {4097, 0, bounded}, {3, 3, bounded}, {0, 0, bounded}, {4096, 4096, bounded}};
    for (const auto& c : cases) {
        ActorHeadingSnapshot h = standing(1);
        // Every entry is an ordinary value, so only the size and the index can cause a refusal.
        h.history.assign(c.entries, 0.5f);
        h.history_index = c.index;
        EXPECT_EQ(error_of([&] { produce_heading(h); }), c.message) << c.entries << " " << c.index;
    }
}

TEST(ActorHeading, Refusals) {
    const std::string unit = "Actor heading requires unit world rotation";
    const std::string domain = "Actor animation value outside finite normal-or-zero domain";
    struct Case {
        const char* name;
        std::function<void(ActorHeadingSnapshot&)> change;
        std::string message;
    };
    // Each case changes a snapshot that is otherwise accepted. A bad component of the world
    // rotation gets the unit message, while a bad history entry, turn angle, turn rate or a NaN
    // elapsed time gets the domain message; only zero and negative times get the one about being
    // positive.
    const Case cases[] = {
        {"nearly unit",
         [](auto& h) {
             // The squared length is about 1.00008, close enough to 1 to pass.
             h.world_rotation = {0, 0, 0, 1.00004f};
         },
         ""},
        {"too long",
         [](auto& h) {
             // The squared length is about 1.0004, already too far from 1.
             h.world_rotation = {0, 0, 0, 1.0002f};
         },
         unit},
        {"too short",
         [](auto& h) {
             // The tolerance works both ways: this squared length is about 0.9996.
             h.world_rotation = {0, 0, 0, 0.9998f};
         },
         unit},
        {"NaN",
         [](auto& h) {
             h.world_rotation = {kNaN, 0, 0, 1};
         },
         unit},
        {"infinite",
         [](auto& h) {
             h.world_rotation = {0, 0, INFINITY, 1};
         },
         unit},
        {"ladder", [](auto& h) { h.mode = 16; }, "Actor heading mode is outside proved producer"},
        {"no elapsed time", [](auto& h) { h.elapsed = 0.0f; },
         "Actor heading elapsed time must be positive"},
        {"negative elapsed time", [](auto& h) { h.elapsed = -0.1f; },
         "Actor heading elapsed time must be positive"},
        {"NaN elapsed time", [](auto& h) { h.elapsed = kNaN; }, domain},
        {"subnormal history", [](auto& h) { h.history[0] = 1e-40f; }, domain},
        {"NaN turn angle", [](auto& h) { h.turn_angle = kNaN; }, domain},
        {"infinite turn rate", [](auto& h) { h.turn_rate = -INFINITY; }, domain},
        {"wraps too often",
         [](auto& h) {
             // The turn adds 20000 * 1.5 = 30000 radians to the yaw, about 4775 full turns, more
             // than the wrap may take off.
             h.mode = 0;
             h.turn_rate = 20000.0f;
             h.elapsed = 1.5f;
         },
         "Actor heading wrap exceeds bounded iteration count"},
        {"wraps often enough",
         [](auto& h) {
             // With the elapsed time of 0.1 this is 2500 radians, about 398 turns, and still
             // accepted. The bound is on the number of turns, not on the rate.
             h.mode = 0;
             h.turn_rate = 25000.0f;
         },
         ""},
        {"transition without a unit rotation",
         [](auto& h) {
             // The transition's rotation has length 2. It is used here because the transition is
             // arriving, so it must pass a unit test of its own.
             h.mode = 4;
             h.transition_flags = 0x400;
             h.transition_to = 4;
             h.transition_rotation = {0, 0, 0, 2};
         },
         "Actor transition requires unit world rotation"},
        {"transition already there",
         [](auto& h) {
             // The same bad rotation is accepted once the transition already comes from the state
             // it goes to, since its rotation is then not used.
             h.mode = 4;
             h.transition_flags = 0x400;
             h.transition_from = h.transition_to = 4;
             h.transition_rotation = {0, 0, 0, 2};
         },
         ""},
    };
    for (const Case& c : cases) {
        // A fresh snapshot for each case, so that no change carries over to the next one.
        ActorHeadingSnapshot h = standing(1);
        c.change(h);
        EXPECT_EQ(error_of([&] { produce_heading(h); }), c.message) << c.name;
    }
}

TEST(ActorHeading, FastTurnWrapsBackAroundToZero) {
    ActorHeadingSnapshot h = standing(0);
    h.world_rotation = {0, 0, 0, 1};
    // Two full turns in one second. Starting from a yaw of 0, the angle 12.566 loses 6.283 twice
    // and ends close to 0.
    h.turn_rate = 4.0f * 3.14159265f;
    h.elapsed = 1.0f;
    const auto commands = produce_heading(h);
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_NEAR(commands[0].angle, 0.0f, 1e-6f);
    // The wrapped angle has a small rounding error, so the expected list is built from the angle
    // the producer gave. What is checked is that all three commands carry exactly the same one.
    EXPECT_EQ(describe(commands),
              describe({face0(2, commands[0].angle), face1(commands[0].angle),
                        floor_root(commands[0].angle), restart(), flag(false)}));
    // One turn less stays one turn short of the bound.
    h.turn_rate = 3.0f;
    EXPECT_NEAR(produce_heading(h)[0].angle, 3.0f * 1.0f, 1e-6f);
    h.turn_rate = 4.0f;
    // 4 is above pi, so one turn is taken off and about -2.283 remains; the 3 before it was below
    // pi and stayed. The negative rate is the mirror image and gives 2.283.
    EXPECT_NEAR(produce_heading(h)[0].angle, 4.0f - 6.2831855f, 1e-6f);
    h.turn_rate = -4.0f;
    EXPECT_NEAR(produce_heading(h)[0].angle, -4.0f + 6.2831855f, 1e-6f);
}

// In the aim view the body's heading eases toward the view's and the view's
// toward the body's aim, so the floor root's angle shrinks by a constant
// factor each frame and never reaches zero. A floor rotation whose turning
// component is too small for its square to be a normal float is stored as
// no turn: the pose built from it, and the next step's unit test of the
// world rotation, take it (they refused it, and the level ended after about
// twelve seconds of aiming). Larger angles keep their rotation.
TEST(ActorHeading, AFloorTurnTooSmallToSquareIsNoTurn) {
    struct Case {
        float angle;
        float turn;  // the floor rotation's z
    };
    // Half of 2^-62 is 2^-63, and its square is 2^-126. The sine of so small an angle is the angle
    // itself in single precision.
    const float smallest = 0x1.0p-62f;  // its half-angle sine squares to the smallest normal
    // Both signs are tried just under the limit and exactly at it. For 3e-20 the half angle is
    // 1.5e-20 and its square 2.25e-40, which is subnormal, so the turn is dropped; the last case
    // is an ordinary angle.
    for (const Case c : {Case{0x1.188df8p-63f, 0.0f}, Case{-0x1.188df8p-63f, -0.0f},
                         Case{3e-20f, 0.0f}, Case{smallest, smallest * 0.5f},
                         Case{-smallest, -smallest * 0.5f}, Case{0.5f, zh_math::sinf(0.25f)}}) {
        SCOPED_TRACE(c.angle);
        ActorHeadingSnapshot h = standing(27);  // mode 27 turns the floor root
        h.turn_angle = c.angle;
        const auto commands = produce_heading(h);
        // The floor root, the restart and the flag. Mode 27 sends no heading commands, so the
        // floor root comes first.
        ASSERT_EQ(commands.size(), 3u);
        ASSERT_EQ(commands[0].kind, 2);
        const Float4 rotation = commands[0].rotation;
        // Compared by bits because a dropped turn keeps its sign: the negative angle must give -0,
        // which equals 0 as a float.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(rotation[2]), std::bit_cast<std::uint32_t>(c.turn));
        // Only the turning component is dropped; the last one remains the cosine, which is 1 for
        // these tiny angles, so the rotation is still a unit.
        EXPECT_EQ(rotation[3], zh_math::cosf(c.angle * 0.5f));
        EXPECT_NO_THROW(pose_matrix({rotation[0], rotation[1], rotation[2], rotation[3], 1, 2, 0, 1}));
        // The next step reads the floor root back as the world rotation.
        ActorHeadingSnapshot next = standing(1);
        next.world_rotation = rotation;
        EXPECT_NO_THROW(produce_heading(next));
    }
}

TEST(ActorHeading, Branches) {
    const float R = 0.5f;  // the world rotation's yaw
    struct Case {
        const char* name;
        std::function<void(ActorHeadingSnapshot&)> change;
        std::vector<ActorHeadingCommand> expected;
    };
    // The cases that use this capture it by reference, so it must live as long as they run.
    Float4 transition = about_z(-1.0f);
    const Case cases[] = {
        {"neutral action, newest entry", [](auto&) {}, {face0(2, R), face1(R), flag(false)}},
        {"neutral action 7, older entry",
         [](auto& h) {
             // The yaw 0.5 goes into entry 0, but the heading follows the newest entry, still 0.3.
             // In the case before, the entry written is the newest one, so the heading gets 0.5.
             h.mode = 7;
             h.history_index = 0;
         },
         {face0(0, R), face1(0.3f), flag(false)}},
        {"heading flag", [](auto& h) { h.heading_flags = 1; }, {face0(2, R), face1(R), flag(true)}},
        {"transition arriving",
         [&](auto& h) {
             // An arriving transition supplies the heading from its own rotation, -1, and not from
             // the world's 0.5. The floor root takes the turn angle.
             h.mode = 5;
             h.transition_flags = 0x400;
             h.transition_rotation = transition;
             h.transition_to = 4;
         },
         {face0(2, -1.0f), face1(-1.0f, 0.5f), floor_root(0.25f), restart(), flag(false)}},
        {"transition arriving mirrored",
         [&](auto& h) {
             // The mirror negates the transition's yaw, -1 to 1. With index 1 the write misses the
             // newest entry, so the heading is 0.3.
             h.mode = 4;
             h.transition_flags = 0x400;
             h.transition_rotation = transition;
             h.transition_to = 4;
             h.mirror = 1;
             h.history_index = 1;
         },
         {face0(1, 1.0f), face1(0.3f, 0.5f), floor_root(0.25f), restart(), flag(false)}},
        {"transition under way",
         [&](auto& h) {
             // Coming from the state it goes to, the transition has already set the heading, and
             // only the floor root follows the turn angle.
             h.mode = 4;
             h.transition_flags = 0x400;
             h.transition_from = 4;
             h.transition_to = 4;
         },
         {floor_root(0.25f), restart(), flag(false)}},
        {"mode 4 without the transition is not turning",
         [](auto& h) { h.mode = 4; },
         {face0(2, R), face1(R), flag(false)}},
        {"not turning, older entry",
         [](auto& h) {
             // Nothing is written to the history here: the floor root alone follows the turn
             // angle.
             h.mode = 3;
             h.history_index = 1;
         },
         {floor_root(0.25f), restart(), flag(false)}},
        {"mode 27", [](auto& h) { h.mode = 27; }, {floor_root(0.25f), restart(), flag(false)}},
        {"turning, older entry",
         [](auto& h) {
             // With an older entry the floor root and restart come first. The newest entry's 0.3
             // is then copied into entry 0, not the yaw 0.5, and the heading gets the same value.
             h.mode = 2;
             h.history_index = 0;
         },
         {floor_root(0.25f), restart(), face0(0, 0.3f), face1(0.3f), flag(false)}},
        {"turning and held",
         [](auto& h) {
             // With both holds set, the heading is still written but the floor root and its
             // restart are left out.
             h.mode = 21;
             h.heading_flags = 1;
             h.hold_a = h.hold_b = 1;
         },
         {face0(2, R), face1(R), flag(true)}},
        {"held needs both holds",
         [](auto& h) {
             // One hold is not enough, so the floor root and restart are sent, now with the yaw
             // and not the turn angle.
             h.mode = 21;
             h.heading_flags = 1;
             h.hold_a = 1;
         },
         {face0(2, R), face1(R), floor_root(R), restart(), flag(true)}},
        {"mode 28 is never held",
         [](auto& h) {
             // State bit 22 and both holds are set here, and the floor root is sent all the same.
             h.mode = 28;
             h.state_flags = 0x400000;
             h.heading_flags = 1;
             h.hold_a = h.hold_b = 1;
         },
         {face0(2, R), face1(R), floor_root(R), restart(), flag(true)}},
        {"state bit 22 turns and holds",
         [](auto& h) {
             // 0x400000 is bit 22. It gives mode 3 the same commands as mode 21 when held, even
             // though mode 3 by itself is not a turning mode.
             h.mode = 3;
             h.state_flags = 0x400000;
             h.heading_flags = 1;
             h.hold_a = h.hold_b = 1;
         },
         {face0(2, R), face1(R), flag(true)}},
        {"mode 10 turns without transition flags",
         [](auto& h) {
             // The turn adds rate times elapsed time to the yaw, 0.5 + 1.0 * 0.1 = 0.6, and all
             // three angles carry the sum.
             h.mode = 10;
             h.turn_rate = 1.0f;
         },
         {face0(2, R + 0.1f), face1(R + 0.1f), floor_root(R + 0.1f), restart(), flag(false)}},
        {"mode 10 with transition flags does not",
         [](auto& h) {
             // Any turning would have added a floor root and a restart; here the commands are
             // those of the neutral action.
             h.mode = 10;
             h.transition_flags = 0x800;
         },
         {face0(2, R), face1(R), flag(false)}},
    };
    for (const Case& c : cases) {
        ActorHeadingSnapshot h = standing(1);
        c.change(h);
        const auto got = produce_heading(h);
        // An assertion that ends the test, because the loop below indexes both lists by the size
        // of one.
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, c.expected[i].kind) << c.name << " " << i;
            EXPECT_EQ(got[i].index, c.expected[i].index) << c.name << " " << i;
            // The yaw comes out of a quaternion with rounding, so angles and rotations get a small
            // tolerance. Kind, index and blend are not computed from it and must match exactly.
            EXPECT_NEAR(got[i].angle, c.expected[i].angle, 2e-6f) << c.name << " " << i;
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(got[i].rotation[k], c.expected[i].rotation[k], 2e-6f)
                    << c.name << " " << i;
            }
            EXPECT_EQ(got[i].blend, c.expected[i].blend) << c.name << " " << i;
        }
    }
}

TEST(ActorHeading, YawOfUnitQuaternions) {
    // Hand-made: turns about the vertical axis, and a half turn about x.
    for (const float angle : {0.0f, 0.5f, -2.0f, 3.0f}) {
        ActorHeadingSnapshot h = standing(1);
        // The angles lie between -pi and pi, so the yaw should come back as given, with no full
        // turn added or removed.
        h.world_rotation = about_z(angle);
        EXPECT_NEAR(yaw_of(h), angle, 1e-6f) << angle;
    }
#ifdef TOVIK_HAVE_HEADING_YAW_CASES
    for (std::size_t i = 0; i < test::kHeadingYawCaseCount; ++i) {
        const auto& c = test::kHeadingYawCases[i];
        ActorHeadingSnapshot h = standing(1);
        // The table stores the components as bit patterns, so the producer gets exactly the
        // intended floats with no decimal rounding.
        for (int k = 0; k < 4; ++k) h.world_rotation[k] = std::bit_cast<float>(c.q[k]);
        EXPECT_NEAR(yaw_of(h), c.yaw, 1e-5) << i;
    }
#else
    // The skip comes after the hand-made angles, so those are checked in either build.
    GTEST_SKIP() << "numpy was missing when the tests were built";
#endif
}

// Applies the commands to its own heading state and logs every call.
struct RecordingHeading {
    // This is what the next snapshot returns. A history write changes it, so a later snapshot in
    // the same step sees the earlier command's effect.
    ActorHeadingSnapshot state;
    std::vector<std::string> log;
    std::vector<ActorHeadingCommand> sent;
    float heading = 0.0f;
    Float4 floor{};
    int restarts = 0;
    bool flag_set = false;

    ActorHeadingHost host() {
        // Both callbacks hold a pointer to this recorder, so it must outlive the host and stay
        // where it is. The snapshot is returned as a copy.
        return {[this] {
                    log.push_back("snapshot");
                    return state;
                },
                [this](const ActorHeadingCommand& c) {
                    log.push_back("send " + std::to_string(c.kind));
                    sent.push_back(c);
                    // at() throws for an index outside the history, so a bad write fails the test
                    // and does not corrupt memory.
                    if (c.kind == 0) state.history.at(c.index) = c.angle;
                    if (c.kind == 1) heading = c.angle;
                    if (c.kind == 2) floor = c.rotation;
                    if (c.kind == 3) ++restarts;
                    if (c.kind == 4) flag_set = c.angle != 0.0f;
                }};
    }
};

TEST(ActorHeadingStep, SendsAllButTheFlagThenTheFlagOfAFreshSnapshot) {
    RecordingHeading r;
    r.state = standing(7);
    r.state.history_index = 0;
    r.state.heading_flags = 1;
    run_actor_heading_step(r.host());
    // The flag of the first snapshot's commands is held back: the step takes a second snapshot
    // after the heading has been written and sends only the flag from that.
    EXPECT_EQ(r.log,
              (std::vector<std::string>{"snapshot", "send 0", "send 1", "snapshot", "send 4"}));
    // Entry 0 received the yaw of the world rotation.
    EXPECT_NEAR(r.state.history[0], 0.5f, 1e-6f);
    EXPECT_EQ(r.heading, 0.3f);  // the newest entry, not the one written
    EXPECT_TRUE(r.flag_set);
}

TEST(ActorHeadingStep, LadderOrder) {
    RecordingHeading r;
    // The ladder takes three snapshots: the first for its floor root and restart, the second for
    // the heading commands of mode 7, the third for the flag.
    r.state = standing(16);
    r.state.ladder_rotation = about_z(1.0f);
    run_actor_heading_step(r.host());
    EXPECT_EQ(r.log, (std::vector<std::string>{"snapshot", "send 2", "send 3", "snapshot", "send 0",
                                               "send 1", "snapshot", "send 4"}));
    // The ladder's rotation is passed on unchanged, and the angle beside it stays 0 although the
    // rotation turns by 1 radian.
    EXPECT_EQ(r.sent[0].rotation, r.state.ladder_rotation);
    EXPECT_EQ(r.sent[0].angle, 0.0f);
    EXPECT_EQ(r.restarts, 1);
    // Mode 7 runs on the world rotation, not the ladder's.
    EXPECT_NEAR(r.sent[2].angle, 0.5f, 1e-6f);
    EXPECT_FALSE(r.flag_set);

    // A ladder rotation that is not a unit fails before anything is sent.
    RecordingHeading bad;
    bad.state = standing(16);
    bad.state.ladder_rotation = {0, 0, 0, 3};
    EXPECT_EQ(error_of([&] { run_actor_heading_step(bad.host()); }),
              "Actor heading requires unit world rotation");
    // The check precedes the first send, so a refused step leaves the floor root as it was.
    EXPECT_TRUE(bad.sent.empty());

    // Bit 12 leaves the ladder to the producer, which refuses it.
    RecordingHeading off;
    off.state = standing(16);
    off.state.state_flags = 0x1000;
    EXPECT_EQ(error_of([&] { run_actor_heading_step(off.host()); }),
              "Actor heading mode is outside proved producer");
    EXPECT_TRUE(off.sent.empty());
}

TEST(ActorHeadingStep, IncompleteHostAndFailureAfterSending) {
    RecordingHeading r;
    r.state = standing(1);
    ActorHeadingHost host = r.host();
    // Both callbacks are required. The log is still empty after the two refusals, so the host is
    // checked before its snapshot is taken.
    host.send = nullptr;
    EXPECT_EQ(error_of([&] { run_actor_heading_step(host); }), "Actor heading host is incomplete");
    // A newly made host has its send callback back, so only the missing snapshot can cause this
    // refusal.
    host = r.host();
    host.snapshot = nullptr;
    EXPECT_EQ(error_of([&] { run_actor_heading_step(host); }), "Actor heading host is incomplete");
    EXPECT_TRUE(r.log.empty());

    // The ladder's commands stay sent when the second snapshot is refused.
    RecordingHeading ladder;
    ladder.state = standing(16);
    ActorHeadingHost changing = ladder.host();
    int calls = 0;
    // The replacement does not write to the log, which is why the log below holds only the sends.
    // It captures local variables by reference and is valid only inside this test.
    changing.snapshot = [&] {
        ActorHeadingSnapshot h = ladder.state;
        // The first call returns the full history and every later one an empty history, so the
        // ladder's part succeeds and the heading part is refused.
        if (calls++ > 0) h.history.clear();
        return h;
    };
    EXPECT_EQ(error_of([&] { run_actor_heading_step(changing); }),
              "Actor heading history is outside bounded domain");
    // There is no rollback: a caller that handles the error must expect the floor root and the
    // restart to have taken effect already.
    EXPECT_EQ(ladder.log, (std::vector<std::string>{"send 2", "send 3"}));
}

}  // namespace
}  // namespace tovik::actor_heading_tests

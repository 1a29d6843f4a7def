/*
 * Steps keyframe tracks for position, rotation and an on/off switch, and compares the results bit
 * for bit with tables of expected float words. A reader turns a flat float list and a loop word
 * into a track; step() then advances its time, updates its value and reports whether it changed.
 * Tracks carry state from step to step, so the rows of a table hold only in order. Position and
 * rotation tracks also hold marks that let a step skip its float checks, and several tests prove
 * that this shortcut changes no bit. The remaining tests cover refused input and the matrix
 * helpers.
 */
#include "ni_tracks.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "error_text.h"
#include "ni_fixtures.h"
#include "ni_track_expected.h"

namespace tovik::ni_tracks_test {

using test::error_of;
namespace expected = ni_track_expected;

// Comparing the bits tells -0 from 0 and catches a difference in the last place, which a float
// comparison with a tolerance would let through.
constexpr auto bits = test::float_bits;

// The inputs of ni_track_model.py.
const std::vector<float> kPositionKeys = {
    0.0f,  1.0f,  2.0f,  3.0f,  0.5f, -0.25f, 1.5f, 0.75f, 0.125f, -2.0f, 0.7f,  4.5f, -1.0f, 0.3f,
    1.25f, 0.5f,  -0.5f, -0.3f, 2.0f, 0.9f,   1.9f, -2.0f, 6.0f,   1.1f,  0.1f,  0.2f, 0.3f,  3.0f,
    -1.5f, 0.25f, 3.1f,  0.0f,  0.5f, -7.0f,  2.0f, 1.0f,  0.5f,   0.6f,  -0.6f, 0.6f,
};
// Four floats a key: the time, the value and two tangents. The keys lie at 0, 0.6, 1.5 and 2.25.
// Position keys have ten floats instead: the time, three coordinates and six tangent floats, with
// keys at 0, 0.7, 1.9 and 3.1.
const std::vector<float> kRotationKeys = {0.0f, 10.0f,  3.0f,  -4.0f, 0.6f,  45.0f, 20.0f, 8.0f,
                                          1.5f, -30.0f, -6.0f, 2.5f,  2.25f, 90.0f, 1.0f,  -1.0f};
// Two floats a key: the time, then the state.
const std::vector<float> kSwitchKeys = {
    0.0f, 1.0f, 0.4f, 0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 1.5f, 0.0f};
// Run in order, the steps reach 0.3, 1.2, 2.3, 2.75, 5.25 and 5.3 on a track that does not loop.
// The rotation and switch keys are passed on the third step and the position keys on the fifth, so
// each table covers both the inside and the end of its track.
const float kSteps[] = {0.3f, 0.9f, 1.1f, 0.45f, 2.5f, 0.05f};

// The loop word is one more than the key to return to: 0 means no loop, 1 returns to key 0, 3 to
// key 2. It is stored as a float, like the key data.
PopulationTrack track(std::uint64_t floats, float loop_word, std::vector<float> values) {
    return PopulationTrack{floats, loop_word, std::move(values)};
}

TEST(NiTracks, PositionStepsMatchTheFloat32Model) {
    struct Case {
        const char* name;
        float loop_word;
        bool first_key_late;
        // Each row holds the changed flag, the bits of the time and the bits of the four value
        // components after that step.
        const std::array<std::array<std::uint32_t, 6>, 6>& rows;
        // Of the values: 2^-122 flushes along the way; 2^-12 and 2^13 take
        // them to the ends of the range where a step needs no checks.
        float scale = 1.0f;
    };
    const Case cases[] = {
        {"no loop", 0.0f, false, expected::kPositionNoLoop},
        {"loop to key 0", 1.0f, false, expected::kPositionLoopToKey0},
        {"loop to key 2", 3.0f, false, expected::kPositionLoopToKey2},
        {"first key after 0", 0.0f, true, expected::kPositionFirstKeyLate},
        {"tiny values", 1.0f, false, expected::kPositionTiny, 0x1.0p-122f},
        {"small values", 1.0f, false, expected::kPositionSmall, 0x1.0p-12f},
        {"large values", 1.0f, false, expected::kPositionLarge, 0x1.0p+13f},
    };
    for (const Case& c : cases) {
        std::vector<float> keys = kPositionKeys;
        // Moves key 0 from 0 to 0.5, still before key 1 at 0.7, so that the track starts ahead of
        // its first key.
        if (c.first_key_late) keys[0] = 0.5f;
        for (std::size_t k = 0; k < keys.size(); ++k)
            if (k % 10 != 0) keys[k] *= c.scale;
        // The string is a label that the reader puts into its error text. The same track object
        // takes the six steps below, so one wrong step would spoil the rows after it too.
        PositionTrack t = ni_read_position_keys(track(10, c.loop_word, keys), "0023c9e8");
        for (std::size_t s = 0; s < 6; ++s) {
            const bool changed = t.step(kSteps[s]);
            const auto& row = c.rows[s];
            EXPECT_EQ(changed, row[0] != 0) << c.name << " step " << s;
            EXPECT_EQ(bits(t.time), row[1]) << c.name << " step " << s;
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(bits(t.value[i]), row[2 + i]) << c.name << " step " << s << " axis " << i;
        }
    }
}

// The range where a position step runs without its checks, at its edges.
TEST(NiTracks, PlainHermiteInputsAreZeroOrWithinTwoToTheSixteen) {
    struct Case {
        float v;
        bool plain;
    };
    // Both ends of the range count as plain and the next float beyond each does not; the sign
    // plays no part. Zero is plain although it lies below 2^-16, while the smallest denormal is
    // not.
    const Case cases[] = {
        {0.0f, true},
        {-0.0f, true},
        {0x1.0p-16f, true},
        {-0x1.0p-16f, true},
        {std::nextafter(0x1.0p-16f, 0.0f), false},
        {0x1.0p+16f, true},
        {-0x1.0p+16f, true},
        {std::nextafter(0x1.0p+16f, 1.0e30f), false},
        {0.1f, true},
        {-7.0f, true},
        {std::numeric_limits<float>::denorm_min(), false},
        {std::numeric_limits<float>::infinity(), false},
        {std::numeric_limits<float>::quiet_NaN(), false},
        {std::numeric_limits<float>::max(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(ni_plain_hermite_input(c.v), c.plain) << c.v;
}

// The reader marks each key whose floats need no checks; a step reads the
// marks of its segment's two keys instead of testing their floats. Keys of
// every kind side by side (one key's tangent flushes, one is past 2^16, one
// at the range's lower end) step bit for bit as the same keys without marks,
// which test their floats on every step.
TEST(NiTracks, KeyMarksStepAsTheKeysOwnFloatsDo) {
    struct Case {
        const char* name;
        std::size_t key;
        std::size_t field;  // of the key's floats after its time
        float value;
    };
    const Case cases[] = {
        {"all plain", 0, 1, 0.5f},
        {"a tangent that flushes", 1, 5, 0x1.0p-140f},
        {"a value past 2^16", 2, 0, 70000.0f},
        {"a tangent at 2^-16", 3, 8, 0x1.0p-16f},
        {"a value under 2^-16", 1, 2, 0x1.0p-17f},
    };
    for (const Case& c : cases) {
        std::vector<float> position = kPositionKeys;
        // Skips whole keys, then the key's time. Key 1, field 5 gives float 16, a tangent; key 3,
        // field 8 gives float 39, the last one.
        position[c.key * 10 + 1 + c.field] = c.value;
        PositionTrack marked = ni_read_position_keys(track(10, 1.0f, position), "0023c9e8");
        // Without marks on the track read here, both copies would take the checked path and the
        // comparison would prove nothing.
        ASSERT_EQ(marked.marks.count, marked.keys.size()) << c.name;
        PositionTrack unmarked = marked;
        // With no marks, a step falls back to testing the floats of its two keys.
        unmarked.marks = {};

        std::vector<float> rotation = kRotationKeys;
        // A rotation key has three floats after its time, so the nine position fields are folded
        // onto them. Key 1, field 5 becomes float 4 + 1 + 2 = 7, the second tangent.
        rotation[c.key * 4 + 1 + c.field % 3] = c.value;
        RotationTrack turning = ni_read_rotation_keys(track(4, 1.0f, rotation));
        // The reader leaves a rotation track inactive, and an inactive track ignores its steps.
        // Setting the flag before the copy gives it to both tracks.
        turning.active = true;
        RotationTrack turning_unmarked = turning;
        turning_unmarked.marks = {};

        for (int s = 0; s < 40; ++s) {
            // The factor makes the steps finer, so more of them fall inside a segment. Forty steps
            // still add up to about 12.8 seconds, enough to loop the 3.1 second track several
            // times.
            const float dt = kSteps[s % 6] * 0.37f;
            EXPECT_EQ(marked.step(dt), unmarked.step(dt)) << c.name << " step " << s;
            EXPECT_EQ(bits(marked.time), bits(unmarked.time)) << c.name << " step " << s;
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(bits(marked.value[i]), bits(unmarked.value[i]))
                    << c.name << " step " << s << " axis " << i;
            EXPECT_EQ(turning.step(dt), turning_unmarked.step(dt)) << c.name << " step " << s;
            EXPECT_EQ(bits(turning.value), bits(turning_unmarked.value)) << c.name << " step " << s;
        }
    }
    // The marks: a flushing tangent or a value past the range leaves its key
    // unmarked, the range's own ends mark it.
    std::vector<float> position = kPositionKeys;
    position[1 * 10 + 1 + 5] = 0x1.0p-140f;
    position[2 * 10 + 1] = 70000.0f;
    position[3 * 10 + 1 + 8] = 0x1.0p-16f;
    const PositionTrack t = ni_read_position_keys(track(10, 1.0f, position), "0023c9e8");
    // Bit k stands for key k. Keys 0 and 3 are plain and set their bits; key 1 with the tiny
    // tangent and key 2 with 70000 leave theirs clear.
    EXPECT_EQ(t.marks.plain, 0b1001u);
    EXPECT_EQ(t.marks.count, 4u);
}

TEST(NiTracks, RotationStepsMatchTheFloat32Model) {
    struct Case {
        const char* name;
        float loop_word;
        // Each row holds the changed flag, the bits of the time, the bits of the value and the
        // active flag after that step.
        const std::array<std::array<std::uint32_t, 4>, 6>& rows;
        // Of the values: 2^-128 flushes along the way; 2^-16 and 2^9 take
        // them to the ends of the range where a step needs no checks.
        float scale = 1.0f;
    };
    // The smallest nonzero value or tangent is 1 and the largest 90. Scaled by 2^-16 the smallest
    // sits exactly on the lower limit, and scaled by 2^9 the largest becomes 46080, below the
    // upper limit of 65536.
    const Case cases[] = {
        {"no loop", 0.0f, expected::kRotationNoLoop},
        {"loop to key 0", 1.0f, expected::kRotationLoopToKey0},
        {"loop to key 1", 2.0f, expected::kRotationLoopToKey1},
        {"tiny values", 1.0f, expected::kRotationTiny, 0x1.0p-128f},
        {"small values", 1.0f, expected::kRotationSmall, 0x1.0p-16f},
        {"large values", 1.0f, expected::kRotationLarge, 0x1.0p+9f},
    };
    for (const Case& c : cases) {
        std::vector<float> keys = kRotationKeys;
        for (std::size_t k = 0; k < keys.size(); ++k)
            if (k % 4 != 0) keys[k] *= c.scale;
        RotationTrack t = ni_read_rotation_keys(track(4, c.loop_word, keys));
        // The time must stay put as well: if this 0.1 were counted, the times in the table would
        // no longer match.
        EXPECT_FALSE(t.step(0.1f)) << "an inactive track does not move";
        t.active = true;
        for (std::size_t s = 0; s < 6; ++s) {
            const bool changed = t.step(kSteps[s]);
            const auto& row = c.rows[s];
            EXPECT_EQ(changed, row[0] != 0) << c.name << " step " << s;
            EXPECT_EQ(bits(t.time), row[1]) << c.name << " step " << s;
            EXPECT_EQ(bits(t.value), row[2]) << c.name << " step " << s;
            EXPECT_EQ(t.active, row[3] != 0) << c.name << " step " << s;
        }
    }
}

// An object's three rotation tracks stepped together give, step for step,
// the bits, the answer and the error of the three stepped one by one: plain
// tracks (taken side by side), and beside them every case that is not: a
// track at its end or loop, one that flushes or leaves the plain range, an
// inactive or one-key track, keys without marks, a time that turns
// denormal, keys of one time and a loop key outside the track.
TEST(NiTracks, ThreeRotationTracksStepTogetherAsEachAlone) {
    // How one track departs from a plain track that loops to key 0. Fields left out of an
    // initialiser keep these defaults, so an empty pair of braces means an unchanged track. As
    // key_field 0 means no change, the time of key 0 cannot be altered this way.
    struct Change {
        float scale = 1.0f;
        float loop_word = 1.0f;
        bool active = true;
        bool one_key = false;
        bool unmarked = false;
        std::size_t key_field = 0;  // a key float set to `field_value` (0: none)
        float field_value = 0.0f;
    };
    struct Case {
        const char* name;
        std::array<Change, 3> tracks;
        float first_step = 0.0f;  // taken before the steps of kSteps
    };
    // The key_field entries count floats over the whole key list. Field 4 is the time of key 1, so
    // 0 there puts it on top of key 0; field 5 is the value of key 1, field 7 its second tangent,
    // and field 1 the value of key 0.
    const Case cases[] = {
        {"all plain", {}},
        {"all plain, small and large", {{{0x1.0p-16f}, {0x1.0p+9f}, {}}}},
        {"one without a loop", {{{}, {1.0f, 0.0f}, {}}}},
        {"loops to other keys", {{{1.0f, 2.0f}, {1.0f, 3.0f}, {}}}},
        {"one that flushes", {{{}, {}, {0x1.0p-128f}}}},
        {"one past the plain range", {{{0x1.0p+12f}, {}, {}}}},
        {"one inactive", {{{}, {1.0f, 1.0f, false}, {}}}},
        {"one of one key", {{{1.0f, 1.0f, true, true}, {}, {}}}},
        {"none turning", {{{1.0f, 1.0f, false}, {1.0f, 1.0f, true, true}, {1.0f, 1.0f, false}}}},
        {"one without marks", {{{}, {}, {1.0f, 1.0f, true, false, true}}}},
        {"a tangent under 2^-16", {{{}, {1.0f, 1.0f, true, false, false, 7, 0x1.0p-17f}, {}}}},
        {"a value of zero", {{{1.0f, 1.0f, true, false, false, 5, 0.0f}, {}, {}}}},
        {"a denormal time", {}, 0x1.0p-140f},
        {"keys of one time", {{{}, {1.0f, 1.0f, true, false, false, 4, 0.0f}, {}}}},
        {"a loop key outside", {{{}, {}, {1.0f, 9.0f}}}},
        {"a nonfinite value",
         {{{1.0f, 1.0f, true, false, false, 1, std::numeric_limits<float>::infinity()}, {}, {}}}},
    };
    std::vector<std::string> errors;
    for (const Case& c : cases) {
        std::array<RotationTrack, 3> together;
        for (std::size_t k = 0; k < 3; ++k) {
            const Change& change = c.tracks[k];
            std::vector<float> keys = kRotationKeys;
            // Each track its own values, so that the lanes differ.
            for (std::size_t i = 0; i < keys.size(); ++i)
                if (i % 4 != 0) keys[i] = (keys[i] + static_cast<float>(k) * 1.5f) * change.scale;
            // Written after the scaling so that the value arrives exactly as the case gives it,
            // and before the list is cut to one key, while the index is still inside it.
            if (change.key_field != 0) keys[change.key_field] = change.field_value;
            if (change.one_key) keys.resize(4);
            together[k] = ni_read_rotation_keys(track(4, change.loop_word, keys));
            together[k].active = change.active;
            if (change.unmarked) together[k].marks = {};
        }
        // Copied before the first step, so both sets start from the same time, value and flags.
        std::array<RotationTrack, 3> alone = together;
        std::vector<float> steps;
        if (c.first_step != 0.0f) steps.push_back(c.first_step);
        // Thirty steps add up to about 5.6 seconds, past the last key at 2.25, so ends and loops
        // are met as well. The bad loop key, for instance, is reached on step 12, when the time
        // goes from 2.226 to 2.289.
        for (int s = 0; s < 30; ++s) steps.push_back(kSteps[s % 6] * 0.21f);
        for (std::size_t s = 0; s < steps.size(); ++s) {
            bool turned_together = false, turned_alone = false;
            const std::string error_together =
                error_of([&] { turned_together = ni_step_rotation_tracks(together, steps[s]); });
            const std::string error_alone = error_of([&] {
                // The step stands left of the || on purpose. The other way round, a track that
                // turned would keep the later ones from being stepped at all.
                for (RotationTrack& t : alone) turned_alone = t.step(steps[s]) || turned_alone;
            });
            ASSERT_EQ(error_together, error_alone) << c.name << " step " << s;
            // After an error the answers cannot be compared: the joint call assigned nothing,
            // while the loop may already have noted an earlier track that turned.
            if (error_alone.empty()) {
                EXPECT_EQ(turned_together, turned_alone) << c.name << " step " << s;
            }
            // Compared even after an error: tracks ahead of the failing one must have moved, and
            // those behind it stayed, just as when stepped one by one.
            for (std::size_t k = 0; k < 3; ++k) {
                EXPECT_EQ(bits(together[k].time), bits(alone[k].time))
                    << c.name << " step " << s << " track " << k;
                EXPECT_EQ(bits(together[k].value), bits(alone[k].value))
                    << c.name << " step " << s << " track " << k;
                EXPECT_EQ(together[k].active, alone[k].active)
                    << c.name << " step " << s << " track " << k;
            }
            if (!error_alone.empty()) {
                errors.push_back(c.name + (": " + error_alone));
                break;
            }
        }
    }
    // The cases meant to fail do, at the step where one track alone does.
    const std::vector<std::string> expected_errors = {
        "keys of one time: NI event object: division by zero",
        "a loop key outside: NI event object: 00239a90: the loop key is outside the track",
        "a nonfinite value: NI event object: nonfinite arithmetic",
    };
    // The whole list is compared, so it also shows that the other cases raise nothing and that
    // each failing case stops at its first error.
    EXPECT_EQ(errors, expected_errors);
}

TEST(NiTracks, SwitchStepsKeepTheOvershootWhenLooping) {
    struct Case {
        const char* name;
        float loop_word;
        // Each row holds the changed flag, the bits of the time and the state after that step.
        const std::array<std::array<std::uint32_t, 3>, 6>& rows;
    };
    const Case cases[] = {
        {"no loop", 0.0f, expected::kSwitchNoLoop},
        {"loop to key 1", 2.0f, expected::kSwitchLoopToKey1},
    };
    for (const Case& c : cases) {
        SwitchTrack t = ni_read_switch_keys(track(2, c.loop_word, kSwitchKeys));
        // The state of key 0 applies as soon as the track is read, before a step.
        EXPECT_TRUE(t.state);
        for (std::size_t s = 0; s < 6; ++s) {
            const bool changed = t.step(kSteps[s]);
            const auto& row = c.rows[s];
            EXPECT_EQ(changed, row[0] != 0) << c.name << " step " << s;
            EXPECT_EQ(bits(t.time), row[1]) << c.name << " step " << s;
            EXPECT_EQ(t.state, row[2] != 0) << c.name << " step " << s;
        }
    }
    // An empty switch track is not refused, unlike an empty position track: it reads as a single
    // key that is on.
    const SwitchTrack none = ni_read_switch_keys(PopulationTrack{2, 0.0f, {}});
    ASSERT_EQ(none.keys.size(), 1u);
    EXPECT_TRUE(none.state);
}

// With one key there is no segment to move along. The value is that key's from the start, and the
// time stays at 0 even though the position key is dated 2.0.
TEST(NiTracks, SingleKeyTracksNeverChange) {
    PositionTrack p =
        ni_read_position_keys(track(10, 0.0f, {2.0f, 5, 6, 7, 1, 1, 1, 1, 1, 1}), "002386a0");
    EXPECT_FALSE(p.step(10.0f));
    EXPECT_EQ(p.value, (ZhVector{5, 6, 7, 1}));
    EXPECT_EQ(p.time, 0.0f);
    RotationTrack r = ni_read_rotation_keys(track(4, 0.0f, {0, 12, 0, 0}));
    r.active = true;
    EXPECT_FALSE(r.step(1.0f));
    EXPECT_EQ(r.value, 12.0f);
}

TEST(NiTracks, ReadersAndStepsRefuseBadTracks) {
    // Some actions fail in the reader and others only in step(), so each case wraps the whole
    // sequence and names the error text that tells the two apart.
    struct Case {
        std::function<void()> action;
        std::string error;
    };
    const Case cases[] = {
        {[] {
             ni_read_position_keys(track(4, 0, {0, 0, 0, 0}), "0023c9e8");
         },
         "NI event object: 0023c9e8: keyframes are not 10 floats"},
        {[] { ni_read_position_keys(track(10, 0, {}), "002386a0"); },
         "NI event object: 002386a0 reads key 0 of an empty keyframe track"},
        {[] {
             ni_read_rotation_keys(track(2, 0, {0, 0}));
         },
         "NI event object: rotation keys are not 4 floats"},
        {[] {
             ni_read_switch_keys(track(4, 0, {0, 0, 0, 0}));
         },
         "NI event object: switch keys are not 2 floats"},
        {[] {
             ni_read_rotation_keys(track(4, std::numeric_limits<float>::quiet_NaN(), {0, 0, 0, 0}));
         },
         // The loop word minus one is checked before it is converted.
         "NI event object: nonfinite arithmetic"},
        {[] { PositionTrack{}.step(1.0f); },
         "NI event object: 0023d290 steps a position track without keys (reads key -1)"},
        {[] {
             RotationTrack r;
             // Needed to reach the error: an inactive track returns before it looks at its keys.
             r.active = true;
             r.step(1.0f);
         },
         "NI event object: 00239a90 steps an active rotation track without keys (reads key -1)"},
        {[] { SwitchTrack{}.step(1.0f); },
         "NI event object: 0023d6d0 steps a switch track without keys (reads key -1)"},
        {[] {
             // Loop word 4 names key 3, the last: no segment follows it.
             PositionTrack t = ni_read_position_keys(track(10, 4.0f, kPositionKeys), "0023c9e8");
             t.step(5.0f);
         },
         "NI event object: 0023d290: the loop key is outside the track"},
        {[] {
             // Loop word 9 names key 8 of a four-key track. Reading it raises nothing; the key is
             // looked up only when a step runs past the last key at 2.25, hence the long step.
             RotationTrack r = ni_read_rotation_keys(track(4, 9.0f, kRotationKeys));
             r.active = true;
             r.step(5.0f);
         },
         "NI event object: 00239a90: the loop key is outside the track"},
        {[] {
             // A loop word of -1 names key -2, so the check has to cover the lower side too.
             SwitchTrack s = ni_read_switch_keys(track(2, -1.0f, kSwitchKeys));
             s.step(5.0f);
         },
         "NI event object: 0023d6d0: the loop key is outside the track"},
        {[] {
             // Two keys at one time: the loop segment has no length.
             PositionTrack t = ni_read_position_keys(
                 track(10, 1.0f, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}),
                 "0023c9e8");
             t.step(1.0f);
         },
         "NI event object: division by zero"},
        {[] {
             // A tangent times the segment length overflows.
             PositionTrack t = ni_read_position_keys(
                 track(10, 0.0f, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 1, 3e38f, 0, 0, 0, 0, 0}),
                 "0023c9e8");
             // The segment is 2 long and the tangent 3e38, so the product of 6e38 is beyond the
             // largest float, about 3.4e38.
             t.step(1.0f);
         },
         "NI event object: nonfinite arithmetic"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.action), c.error);
}

TEST(NiTracks, RowProductAndBillboardMatchTheFloat32Model) {
    // Both matrices keep their translation in the last row. They turn about different axes, so the
    // product would differ if the operands were swapped.
    const ZhMatrix a{{{0.8f, -0.6f, 0.0f, 0.0f},
                      {0.6f, 0.8f, 0.0f, 0.0f},
                      {0.0f, 0.0f, 1.0f, 0.0f},
                      {3.5f, -2.25f, 7.0f, 1.0f}}};
    const ZhMatrix b{{{0.36f, 0.48f, -0.8f, 0.0f},
                      {-0.8f, 0.6f, 0.0f, 0.0f},
                      {0.48f, 0.64f, 0.6f, 0.0f},
                      {-1.5f, 0.1f, 2.2f, 1.0f}}};
    const ZhVector camera{3.3f, -1.7f, 8.1f, 1.0f};
    const ZhVector object{0.25f, 2.5f, -1.125f, 1.0f};
    constexpr auto expect_bits = test::expect_matrix_bits;
    expect_bits(ni_multiply_rows(a, b), expected::kProduct, "product");
    expect_bits(ni_billboard_matrix(camera, object), expected::kBillboard, "billboard");
    // Under a parent, the object's position goes through the parent's matrix first, and the
    // billboard is then built from the resulting point.
    expect_bits(ni_billboard_matrix(camera, ni_transform_point(object, b)),
                expected::kBillboardUnderParent, "billboard under a parent");
    // Camera and object coincide, so the direction between them has length 0 and there is no
    // reciprocal square root to scale it by.
    EXPECT_EQ(error_of([&] { ni_billboard_matrix(object, object); }),
              "NI event object: 0023e180: the camera at the billboard's position (vrsqrt of 0)");
}

TEST(NiTracks, EulerMatrixOfZeroAnglesIsATranslation) {
    const ZhMatrix m = ni_euler_matrix(0, 0, 0, {4, 5, 6, 1});
    const ZhMatrix want{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {4, 5, 6, 1}}};
    // EXPECT_EQ compares the floats by value here, so a -0 from a sine would still equal the 0
    // written above.
    EXPECT_EQ(m, want);
    // A quarter turn about Z takes the X row onto Y (within the sine's last bit).
    const ZhMatrix z = ni_euler_matrix(0, 0, 90, {0, 0, 0, 1});
    EXPECT_NEAR(z[0][1], 1.0f, 1e-6f);
    EXPECT_NEAR(z[1][0], -1.0f, 1e-6f);
}

}  // namespace tovik::ni_tracks_test

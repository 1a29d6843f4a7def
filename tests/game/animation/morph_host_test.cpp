/*
 * Steps a morph host frame by frame with small made-up curves and compares the resulting shape
 * weights, counters and error texts with values worked out by hand. Speech, gaze and the sequence
 * and periodic expressions write into one shared list of eight active entries, while hand blends
 * live in their own records. The grip tests build a map from key names to indices in a table per
 * hand, then use it to fill those hand records. Several failing calls are also checked to leave
 * the state as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "error_text.h"
#include "morph_host.h"

namespace tovik::morph_host_tests {
namespace {

using test::error_of;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kTiny = std::numeric_limits<float>::denorm_min();

CharacterMorphCurves curves() {
    CharacterMorphCurves c;
    c.grip_curve = {{0, 0.0f}, {8, 1.0f}};
    c.sequence_curve = {{0, 0.0f}, {36, 1.0f}, {73, 0.0f}};
    c.periodic_curve = {{0, 0.0f}, {700, 0.5f}, {1400, 0.0f}};
    c.sequence_shape = 5;
    c.periodic_shape = 6;
    return c;
}

MorphHostInput animate() {
    MorphHostInput input;
    input.animate = true;
    return input;
}

// Takes the state by value, so the caller's state does not advance and repeated calls start from
// the same point.
MorphTargets targets_after(MorphHostState state, const MorphHostInput& input) {
    step_morph_host(state, curves(), input);
    return state.active_targets();
}

TEST(MorphHost, GazeTargets) {
    struct Case {
        std::array<float, 3> gaze;
        MorphTargets expected;  // weights within 1e-6
    };
    // The sign of x picks shape 21 or 22 and the sign of z picks 19 or 20. The expected weights
    // equal the normalized component times 1.5, capped at 1: 0.6 gives 0.9 and 0.8 gives 1.0. In
    // the fifth case the length is about 4.031, so 0.3 becomes 0.0744 and then 0.1116. In the
    // sixth the y part is dropped first, which leaves 0.6 and 0.8.
    const std::vector<Case> cases = {
        {{0.0f, -1.0f, 0.0f}, {}},
        {{1.0f, 0.0f, 0.0f}, {{22, 1.0f}}},
        {{0.2f, 0.0f, 0.0f}, {{22, 1.0f}}},
        {{-0.6f, 0.0f, 0.8f}, {{21, 0.9f}, {19, 1.0f}}},
        // Looking up does not count; down is clamped to level first.
        {{0.3f, 4.0f, -0.4f}, {{22, 0.11163f}, {20, 0.14884f}}},
        {{0.3f, -4.0f, -0.4f}, {{22, 0.9f}, {20, 1.0f}}},
    };
    for (const Case& c : cases) {
        MorphHostInput input = animate();
        input.gaze = c.gaze;
        input.gaze_present = true;
        const MorphTargets got = targets_after(MorphHostState{}, input);
        ASSERT_EQ(got.size(), c.expected.size()) << c.gaze[0] << " " << c.gaze[2];
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, c.expected[i].first);
            EXPECT_NEAR(got[i].second, c.expected[i].second, 1e-4f);
        }
    }

    // An entry that already holds one of the axis's shapes is updated in place.
    MorphHostState state;
    state.set_base_shape(22, true);
    MorphHostInput input = animate();
    input.gaze = {-1.0f, 0.0f, 0.0f};
    input.gaze_present = true;
    EXPECT_EQ(targets_after(state, input), (MorphTargets{{21, 1.0f}}));

    // With all eight entries in use, no axis takes a new one.
    state = MorphHostState{};
    // Eight constant channels fill the eight entries, and keys at 0 and 100 keep them live at
    // frame 50. The input still holds the gaze of -1 on x, so a ninth entry would show up in the
    // size.
    start_speech(
        state,
        [] {
            SpeechChannels channels;
            for (std::size_t c = 0; c < 8; ++c) channels[c] = {{0, 16384}, {100, 16384}};
            return channels;
        }(),
        0);
    input.frame = 50;
    EXPECT_EQ(targets_after(state, input).size(), 8u);
    EXPECT_EQ(targets_after(state, input)[7].first, 7u);

    input.gaze = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(error_of([&] { targets_after(MorphHostState{}, input); }), "Zero morph gaze length");
    input.gaze = {kNaN, 0.0f, 1.0f};
    EXPECT_EQ(error_of([&] { targets_after(MorphHostState{}, input); }),
              "Invalid morph host arithmetic");
    // Without `animate` the gaze is not read.
    input.animate = false;
    EXPECT_EQ(targets_after(MorphHostState{}, input), MorphTargets{});
}

TEST(MorphHost, SpeechChannels) {
    SpeechChannels channels;
    // Key values are scaled by 32768, so 16384 means 0.5 and 8192 means 0.25. Channel 2 drives
    // shape 2, while channels 19 and 20 drive shapes 23 and 24, past the gaze shapes 19 to 22.
    channels[2] = {{10, 0}, {20, 32768}};
    channels[19] = {{0, 0}, {10, 0}, {20, 16384}, {30, 0}};
    channels[20] = {{0, 8192}, {40, 8192}};
    MorphHostState state;
    start_speech(state, channels, 1000);
    EXPECT_TRUE(state.speech_active);
    EXPECT_EQ(state.speech_start, 1000);
    // Both first values zero: the channel starts at its second key.
    EXPECT_EQ(state.speech[19].prev_time, 10);
    EXPECT_EQ(state.speech[19].key_index, 1);

    MorphHostInput input;
    // Without relative_time the frame number itself is the time, and speech_start plays no part.
    // At 15, channel 2 is halfway from 0 to 1 and channel 19 halfway from 0 to 0.5.
    input.frame = 15;
    EXPECT_EQ(targets_after(state, input), (MorphTargets{{2, 0.5f}, {23, 0.25f}, {24, 0.25f}}));
    // Relative time: now - start.
    input.relative_time = true;
    // 1025 - 1000 gives time 25. Channel 2 ended at 20 and drops out; channel 19 lies between its
    // keys at 20 and 30, hence prev_time 20 and key_index 3.
    input.now = 1025;
    MorphHostState later = state;
    step_morph_host(later, curves(), input);
    EXPECT_EQ(later.active_targets(), (MorphTargets{{23, 0.25f}, {24, 0.25f}}));
    EXPECT_EQ(later.speech[19].key_index, 3);
    EXPECT_EQ(later.speech[19].prev_time, 20);
    EXPECT_TRUE(later.speech_active);
    // Past every channel's last key speech ends.
    input.now = 1041;
    step_morph_host(later, curves(), input);
    EXPECT_FALSE(later.speech_active);
    EXPECT_EQ(later.active_count, 0);

    struct Failure {
        std::size_t channel;
        std::vector<LpdKey> keys;
    };
    for (const Failure& f : {Failure{0, {{5, 1}}}, Failure{20, std::vector<LpdKey>(32768)}}) {
        MorphHostState kept = state;
        SpeechChannels bad = channels;
        bad[f.channel] = f.keys;
        EXPECT_EQ(error_of([&] { start_speech(kept, bad, 7); }),
                  "Unsupported initial speech key count");
        EXPECT_EQ(kept, state);
    }

    MorphHostState broken = state;
    broken.speech[3].key_index = 2;  // an empty list allows at most 1
    EXPECT_EQ(error_of([&] { targets_after(broken, input); }), "Invalid speech channel extent");
    broken = state;
    broken.speech[2].next_value = kTiny;
    EXPECT_EQ(error_of([&] { targets_after(broken, input); }), "Invalid morph host arithmetic");
}

TEST(MorphHost, SequenceAndPeriodicExpressions) {
    MorphHostState state;
    // A fresh periodic counter is -1; a step with a running sequence sets it to 300 with a period
    // of 3000. The weight is read at phase 1, before the phase moves on to 2, which gives 1/36.
    state.sequence_phase = 1;
    MorphHostInput input = animate();
    step_morph_host(state, curves(), input);
    EXPECT_EQ(state.periodic_counter, 300);
    EXPECT_EQ(state.periodic_period, 3000);
    EXPECT_EQ(state.sequence_phase, 2);
    ASSERT_EQ(state.active_count, 1);
    EXPECT_EQ(state.active[0].shape, 5u);
    EXPECT_FLOAT_EQ(state.active[0].weight, 1.0f / 36.0f);

    // Phase 72 is the last one that plays: the falling side gives 1 - 36/37, and moving on to 73
    // wraps the phase to 0, where no sequence runs.
    state.sequence_phase = 72;
    step_morph_host(state, curves(), input);
    EXPECT_EQ(state.sequence_phase, 0);
    EXPECT_EQ(state.active[0].weight, 1.0f - 36.0f / 37.0f);
    EXPECT_EQ(state.periodic_counter, 300);  // the sequence held it

    // The periodic expression plays while no sequence does.
    state.periodic_counter = 700;
    step_morph_host(state, curves(), input);
    EXPECT_EQ(state.active_targets(), (MorphTargets{{6, 0.5f}}));
    EXPECT_EQ(state.periodic_counter, 701);

    // At its period it needs a random value to restart.
    state.periodic_counter = 3000;
    EXPECT_TRUE(state.periodic_reset_due());
    // With the counter at its period, a step without a random value throws before anything
    // changes, so the same step can be repeated once the value is supplied.
    const MorphHostState before = state;
    EXPECT_EQ(error_of([&] { step_morph_host(state, curves(), input); }),
              "Morph periodic reset requires original RNG input");
    EXPECT_EQ(state, before);
    input.random = 0xFFFF;
    input.random_present = true;
    step_morph_host(state, curves(), input);
    EXPECT_EQ(state.periodic_period, 1323);
    EXPECT_EQ(state.periodic_counter, 1);
    EXPECT_EQ(state.active_count, 0);  // the curve is 0 at the restart
    EXPECT_FALSE(state.periodic_reset_due());

    // A fresh state keeps the periodic expression off.
    MorphHostState fresh;
    EXPECT_FALSE(fresh.periodic_reset_due());
    step_morph_host(fresh, curves(), animate());
    EXPECT_EQ(fresh.periodic_counter, -1);
}

TEST(MorphHost, HandsBlendOverEightPhases) {
    MorphHostState state;
    // A hand holds its phase, two shapes, a value carried through unchanged, and two weights. The
    // step takes shape_b from the input, reads the grip curve at phase 1 for 1/8, gives shape_a
    // the rest, then raises the phase. After phase 8 it returns to 0.
    state.hands[0] = {1, 2, 0, 0xAB, 1.0f, 0.0f};
    state.hands[1] = {8, 1, 3, 0, 0.25f, 0.75f};
    MorphHostInput input = animate();
    input.hand0_shape = 3;
    input.hand0_enabled = true;
    step_morph_host(state, curves(), input);
    EXPECT_EQ(state.hands[0], (MorphHand{2, 2, 3, 0xAB, 0.875f, 0.125f}));
    // Hand 1 is not enabled: its weights stay, its phase still runs out.
    EXPECT_EQ(state.hands[1], (MorphHand{0, 1, 3, 0, 0.25f, 0.75f}));
    for (int i = 0; i < 7; ++i) step_morph_host(state, curves(), input);
    EXPECT_EQ(state.hands[0], (MorphHand{0, 2, 3, 0xAB, 0.0f, 1.0f}));
    EXPECT_EQ(state.hand_shapes(0), (MorphTargets{{2, 0.0f}, {3, 1.0f}}));
    EXPECT_EQ(error_of([&] { state.hand_shapes(2); }), "Invalid morph hand index");
}

TEST(MorphHost, FrameChecksTheState) {
    MorphHostState base;
    // The step rebuilds the active list: the base shape comes back at weight 1, while the entry
    // planted at index 3 disappears and the count falls from 4 to 1.
    base.set_base_shape(4, true);
    base.active[3] = {9, 0.5f};
    base.active_count = 4;
    EXPECT_EQ(targets_after(base, {}), (MorphTargets{{4, 1.0f}}));
    base.set_base_shape(4, false);
    EXPECT_EQ(targets_after(base, {}), MorphTargets{});

    struct Case {
        void (*corrupt)(MorphHostState&);
        std::string error;
    };
    // Entries 6 and 7 are corrupted without raising the active count, so the step is expected to
    // check slots that are not in use.
    const std::vector<Case> cases = {
        {[](MorphHostState& s) { s.active_count = 9; }, "Invalid morph active count"},
        {[](MorphHostState& s) { s.active[7].shape = 256; },
         "Morph shape index outside byte domain"},
        {[](MorphHostState& s) { s.active[6].weight = kNaN; }, "Invalid morph host arithmetic"},
        {[](MorphHostState& s) { s.hands[1].weight_b = kTiny; }, "Invalid morph host arithmetic"},
    };
    for (const Case& c : cases) {
        MorphHostState state;
        c.corrupt(state);
        const MorphHostState before = state;
        EXPECT_EQ(error_of([&] { step_morph_host(state, curves(), animate()); }), c.error);
        // Bytes are compared because a NaN weight is unequal to itself under ==, which would fail
        // the check even with nothing changed.
        EXPECT_EQ(std::memcmp(&state.active, &before.active, sizeof state.active), 0);
    }
    MorphHostState over;
    over.active_count = 9;
    EXPECT_EQ(error_of([&] { over.active_targets(); }), "Invalid morph active count");
}

ShapeNameTable names(const std::vector<std::string>& list) {
    ShapeNameTable table;
    for (const std::string& name : list) {
        std::array<std::uint8_t, 16> entry{};
        std::memcpy(entry.data(), name.data(), name.size());
        table.push_back(entry);
    }
    return table;
}

std::vector<std::string> grip_keys() {
    std::vector<std::string> keys;
    for (int k = 0; k < 24; ++k) keys.push_back("GRIP" + std::to_string(k));
    return keys;
}

TEST(MorphHost, GripMapBuildAndCheck) {
    // A map entry is the index of the key's name in that hand's table: GRIP23 stands at index 3
    // for hand 1, so shapes[1][23] is 3. A missing key gets 0, the same value as a real hit on the
    // first name.
    const ShapeNameTable hand0 = names({"OPEN", "GRIP1", "GRIP2", "GRIP3"});
    const ShapeNameTable hand1 = names({"OPEN", "GRIP3", "GRIP22", "GRIP23", "GRIP0"});
    const std::vector<std::string> keys = grip_keys();
    const GripMap map = build_grip_map(keys, &hand0, &hand1);
    EXPECT_EQ(map.shape_counts, (std::array<std::uint16_t, 2>{4, 5}));
    EXPECT_EQ(map.shapes[0][1], 1);
    EXPECT_EQ(map.shapes[0][3], 3);
    EXPECT_EQ(map.shapes[0][4], 0);  // absent
    EXPECT_EQ(map.shapes[1][0], 4);
    EXPECT_EQ(map.shapes[1][23], 3);

    const ShapeNameTable empty;
    const ShapeNameTable large(129, std::array<std::uint8_t, 16>{'A'});
    const std::vector<std::string> short_keys(23, "GRIP0");
    struct Case {
        std::span<const std::string> keys;
        const ShapeNameTable* hand0;
        const ShapeNameTable* hand1;
        std::string error;
    };
    const std::vector<Case> cases = {
        {short_keys, &hand0, &hand1, "Grip key table is not the 24 names at 00493af0"},
        {keys, &hand0, nullptr,
         "Grip map hand table missing (00404060 loads both ?HAND?.BIN members)"},
        {keys, &empty, &hand1, "Grip hand table count outside signed-index domain"},
        {keys, &hand0, &large, "Grip hand table count outside signed-index domain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { build_grip_map(c.keys, c.hand0, c.hand1); }), c.error);
    }

    GripMap bad = map;
    bad.shape_counts[1] = 129;
    EXPECT_EQ(error_of([&] { bad.check(); }), "Grip shape count outside signed-index domain");
    bad = map;
    bad.shapes[1][17] = 5;
    EXPECT_EQ(error_of([&] { bad.check(); }), "Grip map shape outside resource");
    EXPECT_EQ(error_of([&] { grip_lookup(MorphHostState{}, bad, {}); }),
              "Grip map shape outside resource");
}

// Hand 0 maps key k to k and hand 1 maps it to 50 + k, so a result shows which hand and key it
// came from.
GripMap counting_map() {
    GripMap map;
    map.shape_counts = {100, 100};
    for (std::size_t k = 0; k < 24; ++k) {
        map.shapes[0][k] = static_cast<std::uint8_t>(k);
        map.shapes[1][k] = static_cast<std::uint8_t>(50 + k);
    }
    return map;
}

TEST(MorphHost, GripLookupAndSetGrips) {
    const GripMap map = counting_map();
    MorphHostState state;
    state.hands[0] = {1, 7, 8, 0, 0.5f, 0.5f};
    state.hands[1] = {3, 9, 10, 0, 0.5f, 0.5f};
    // The third field switches hand 0 on and the sixth switches hand 1 on; the first and fourth
    // are their keys. At phase 1 the lookup takes the key after the requested one, so key 4 yields
    // 5. Hand 1 is at phase 3 and reports its shape_b, 10.
    const GripRequest both{4, 0, 1, 6, 0xEE, 1};
    GripShapes shapes = grip_lookup(state, map, both);
    EXPECT_EQ(shapes.hand0, std::optional<std::uint8_t>(5));   // phase 1: key + 1
    EXPECT_EQ(shapes.hand1, std::optional<std::uint8_t>(10));  // otherwise shape_b
    shapes = grip_lookup(state, map, {4, 0, 0, 6, 0, 0});
    EXPECT_FALSE(shapes.hand0.has_value());
    EXPECT_FALSE(shapes.hand1.has_value());
    EXPECT_EQ(error_of([&] {
                  grip_lookup(state, map, {23, 0, 1, 0, 0, 0});
              }),
              "Equipment grip lookup outside recovered table");

    struct Case {
        GripRequest request;
        MorphHand hand0, hand1;
    };
    // With hand 0 on, it gets keys 4 and 5, and hand 1 gets key 9 from the second field for both
    // shapes, 50 + 9 = 59. With hand 0 off, its shapes stay and its weights drop to 0, while hand
    // 1 takes keys 6 and 7, stored as 56 and 57. With both off, just the weights are cleared. The
    // phases stay as they were in the three cases.
    const std::vector<Case> cases = {
        // Hand 0 holds the weapon; hand 1 takes the support grip.
        {{4, 9, 1, 6, 0, 1}, {1, 4, 5, 0, 1.0f, 0.0f}, {3, 59, 59, 0, 1.0f, 0.0f}},
        {{4, 9, 0, 6, 0, 1}, {1, 7, 8, 0, 0.0f, 0.0f}, {3, 56, 57, 0, 1.0f, 0.0f}},
        {{4, 9, 0, 6, 0, 0}, {1, 7, 8, 0, 0.0f, 0.0f}, {3, 9, 10, 0, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        MorphHostState set = state;
        set.set_grips(map, c.request);
        EXPECT_EQ(set.hands[0], c.hand0);
        EXPECT_EQ(set.hands[1], c.hand1);
    }
    for (const GripRequest& request :
         {GripRequest{23, 0, 1, 0, 0, 0}, GripRequest{0, 24, 1, 0, 0, 0},
          GripRequest{0, 0, 0, 23, 0, 1}}) {
        MorphHostState set = state;
        EXPECT_EQ(error_of([&] { set.set_grips(map, request); }),
                  "Equipment grip lookup outside recovered table");
        EXPECT_EQ(set, state);
    }
}

}  // namespace
}  // namespace tovik::morph_host_tests

/*
 * Tests the state side of the secondary layer: choosing a mode from an actor's situation,
 * accepting one-shot clips, resolving aim requests by pitch, and blending from one state to the
 * next. A one-shot sets a request, the next step of a steady layer turns it into the blend target,
 * and leaving it afterwards ends it and reports to its owner. The blend test is one continuous
 * sequence on a single state, so its steps cannot be reordered.
 */
#include "secondary_states.h"

#include <gtest/gtest.h>

#include <vector>

#include "error_text.h"

namespace secondary_states_test {

using namespace tovik;

// `raised` is expected in the low byte of the answer and `mode` in the high byte, so raised with
// mode 23 is 0x1701.
struct ModeCase {
    const char* name;
    SecondaryModeInput in;
    std::uint8_t raised;
    std::uint8_t mode;
};

// A raised armed actor (request, slot 2, action 16, which also keeps its mode).
SecondaryModeInput raised(std::uint8_t item_kind) {
    SecondaryModeInput in;
    in.request = 1;
    in.item_kind = item_kind;
    in.current_slot = 2;
    in.action = 16;
    return in;
}

TEST(SecondaryMode, Table) {
    std::vector<ModeCase> cases;
    auto add = [&](const char* name, SecondaryModeInput in, std::uint8_t e, std::uint8_t m) {
        cases.push_back({name, in, e, m});
    };
    // This input is reused, and many rows change only one field of the row before. Adding or
    // moving a row therefore means checking what it inherits, or starting again from raised().
    SecondaryModeInput in;
    // Action 0 with stealth bits 0x10 (not 0x01) forces m = 1 for every kind but 10+.
    for (std::uint8_t kind = 0; kind < 10; ++kind) {
        in = raised(kind);
        in.action = 0;
        in.stealth_word = 0x10;
        add("forced 1", in, 1, 1);
    }
    in = {};
    in.item_kind = 8;
    add("kind 8 lowered (kept by stealth 0)", in, 0, 1);
    in = raised(8);
    add("kind 8 raised, B", in, 1, 23);
    in = raised(8);
    in.action = 2;
    in.status_word_3 = 8;  // raise through the status word, keeps 6 under action 2
    add("kind 8 raised, not B", in, 1, 6);
    // With the status bit gone, action 2 does not count as raised even though the request is still
    // set.
    in.status_word_3 = 0;
    add("kind 8 not raised under action 2", in, 0, 1);
    in = raised(6);
    in.action = 3;
    in.status_word_3 = 8;
    add("kind 6 raised, D 12 then action 3", in, 1, 1);
    in = raised(6);
    in.action = 2;
    in.status_word_3 = 8;
    add("kind 6 raised, D 12", in, 1, 12);
    // Only the request is dropped; status bit 8 stays from the row above and is what keeps mode
    // 16. Clearing it next gives mode 1.
    in.request = 0;
    add("kind 6 lowered, D 16 kept under action 2 with status bit 8", in, 0, 16);
    in.status_word_3 = 0;
    add("kind 6 lowered, D 16 dropped under action 2", in, 0, 1);
    in = raised(3);
    add("kind 3 raised B", in, 1, 23);
    in = raised(4);
    add("kind 4 raised B", in, 1, 1);
    in = raised(3);
    in.action = 4;
    in.status_word_3 = 8;
    in.stealth_word = 1;
    add("kind 3 raised not B, action 4, m 9 -> 1", in, 1, 1);
    in = raised(4);
    in.request = 0;
    in.action = 4;
    add("kind 4 lowered, 15 -> 1 under action 4", in, 0, 1);
    in = raised(2);
    in.request = 0;
    in.action = 4;
    add("kind 2 lowered, 14 stays under action 4", in, 0, 14);
    // The same lowered actor loses mode 14 through this one bit.
    in.status_word_3 = 0x400;
    add("kind 2 lowered, 14 with 0x400 -> 1", in, 0, 1);
    in = raised(5);
    in.request = 0;
    in.action = 3;
    add("kind 5 lowered, 14 stays under action 3", in, 0, 14);
    in = raised(1);
    in.action = 3;
    in.status_word_3 = 8;
    in.second_weapon = 4;
    in.current_slot = 0;
    add("kind 1 raised, F 5 -> 1 under action 3", in, 1, 1);
    in = raised(1);
    in.request = 0;
    in.action = 3;
    // The slot stays 2 and the request is off, so these two inputs are what this lowered row adds.
    in.locomotion_4 = 1;
    in.locomotion_1 = 1;
    add("kind 1 lowered, 13 under action 3", in, 0, 13);
    in = raised(0);
    in.request = 0;
    in.action = 2;
    in.hold_class = 4;
    add("kind 0 hold 4 -> 18, dropped by action 2", in, 0, 1);
    // Status bit 8 protects mode 18 from action 2 without raising the actor, whose request is off.
    in.status_word_3 = 8;
    add("kind 0 hold 4 -> 18 kept", in, 0, 18);
    in = raised(7);
    in.current_slot = 6;
    // Slot 6 raises kind 7 only together with the light, as the last kind 7 row shows by switching
    // it off.
    in.flashlight = 1;
    add("kind 7 with the light, B action 16", in, 1, 1);
    in.action = 8;
    in.action_word = 0x200;
    in.stealth_word = 1;
    add("kind 7 with the light, B action 8 (s)", in, 1, 23);
    in.flashlight = 0;
    add("kind 7 no light, slot 6: not raised", in, 0, 1);
    in = raised(9);
    in.current_slot = 6;
    in.flashlight = 1;
    in.action = 2;
    in.status_word_3 = 8;
    add("kind 9 with the light, not B", in, 1, 7);

    for (const ModeCase& c : cases) {
        // Both halves are checked separately so that a failure says which one is wrong.
        const std::uint16_t answer = select_secondary_mode(c.in);
        EXPECT_EQ(answer & 0xFF, c.raised) << c.name;
        EXPECT_EQ(answer >> 8, c.mode) << c.name;
    }
    in = raised(10);
    EXPECT_EQ(test::error_of([&] { select_secondary_mode(in); }),
              "Secondary mode: item kind 10 or above leaves the mode unset (001977f0 jump table)");
}

// The array starts zeroed, so the terminator need not be copied. There is no length check: the
// text must be shorter than the array.
SecondaryClipName clip(const char* text) {
    SecondaryClipName name{};
    for (std::size_t i = 0; text[i] != '\0'; ++i) name[i] = text[i];
    return name;
}

TEST(SecondaryOneShots, AddAndRefuse) {
    ActorSecondaryState state;
    SecondaryOneShot shot;
    shot.code = 1;
    shot.owner = 0x100003;
    // The third argument picks the slot: 1 is the first and 3 the second, while 2 is refused and
    // leaves the state untouched.
    EXPECT_FALSE(add_secondary_one_shot(state, clip("RELOAD"), 2, shot));
    EXPECT_EQ(state.request, 0);
    EXPECT_EQ(state.one_shots[0].clip_set, 0);
    EXPECT_TRUE(add_secondary_one_shot(state, clip("RELOAD"), 1, shot));
    EXPECT_EQ(state.request, 21);
    EXPECT_EQ(state.one_shots[0].clip_name, clip("RELOAD"));
    EXPECT_EQ(state.one_shots[0].owner, 0x100003u);
    EXPECT_FALSE(add_secondary_one_shot(state, clip("OTHER"), 1, shot));  // already requested
    // The request is moved away so that `next` alone is what blocks the slot; the following lines
    // do the same for `current`.
    state.request = 3;
    state.next = 21;
    EXPECT_FALSE(add_secondary_one_shot(state, clip("OTHER"), 1, shot));  // being blended in
    state.next = 3;
    state.current = 21;
    EXPECT_FALSE(add_secondary_one_shot(state, clip("OTHER"), 1, shot));  // playing
    // Slot B: an empty name over an empty stored name keeps the stored one.
    EXPECT_TRUE(add_secondary_one_shot(state, clip(""), 3, shot));
    EXPECT_EQ(state.one_shots[1].clip_set, 1);
    // Cleared because a slot that is already requested refuses another clip.
    state.request = 0;
    EXPECT_TRUE(add_secondary_one_shot(state, clip("THROW"), 3, shot));
    EXPECT_EQ(state.one_shots[1].clip_name, clip("THROW"));
    state.request = 0;
    EXPECT_TRUE(add_secondary_one_shot(state, clip(""), 3, shot));
    EXPECT_EQ(state.one_shots[1].clip_name, clip(""));
}

TEST(SecondaryStates, AimResolution) {
    struct Case {
        std::uint8_t request;
        std::uint8_t previous;
        float pitch;
        std::uint8_t resolved;
    };
    // Request 2 becomes 3 for pitches from -15 to 75 degrees, both ends included, and 4 outside.
    // Requests 8 and 9 become 10 and 11 but depend on the previous result: at -0.5 rad, 8 stays at
    // 4 if it was there and otherwise takes 10, so the aim does not flicker near a limit. Request
    // 5 passes through unchanged.
    const std::vector<Case> cases = {
        {2, 0, 1.3089969f, 3},   {2, 0, 1.31f, 4}, {2, 0, -0.2617994f, 3}, {2, 0, -0.27f, 4},
        {8, 0, -0.5f, 10},       {8, 4, -0.5f, 4}, {9, 3, -0.8f, 4},       {9, 4, -0.2f, 11},
        {8, 4, -0.2617994f, 10}, {5, 4, -2.0f, 5},
    };
    for (const Case& c : cases) {
        ActorSecondaryState state;
        state.request = c.request;
        // The previous result must be set before the step, since 8 and 9 are resolved against it.
        state.resolved = c.previous;
        step_secondary_states(state, c.pitch, 0.1f);
        EXPECT_EQ(state.resolved, c.resolved) << int(c.request) << " " << c.pitch;
        EXPECT_EQ(state.current, c.resolved);  // the first setting takes it at once
    }
}

TEST(SecondaryStates, BlendsAndOneShotEnds) {
    ActorSecondaryState state;
    state.duration = 0;  // steady and first-setting steps never divide
    state.request = 14;
    SecondaryStep step = step_secondary_states(state, 0, 0.1f);
    EXPECT_EQ(step.state_changed, 1);
    EXPECT_EQ(step.target_set, 1);
    EXPECT_EQ(state.current, 14);
    // Nothing is requested anew, so the target is not set again.
    step = step_secondary_states(state, 0, 0.1f);
    EXPECT_EQ(step.target_set, 0);

    SecondaryOneShot shot;
    shot.code = 1;
    shot.owner = 0x100005;
    ASSERT_TRUE(add_secondary_one_shot(state, clip("RELOAD"), 1, shot));
    step = step_secondary_states(state, 0, 0.1f);  // steady: next = 21
    EXPECT_EQ(step.target_set, 1);
    EXPECT_EQ(state.next, 21);
    // A blend is now under way and its progress is dt / duration, so zero can no longer be
    // ignored.
    EXPECT_EQ(test::error_of([&] { step_secondary_states(state, 0, 0.1f); }),
              "Secondary states: zero blend duration (+320)");
    state.duration = 0.4f;
    step = step_secondary_states(state, 0, 0.3f);
    EXPECT_EQ(step.state_changed, 0);
    // 0.3 / 0.4 = 0.75, which also shows that the refused step added no progress.
    EXPECT_FLOAT_EQ(state.progress, 0.75f);
    // A request made during a blend waits; the target changes when the blend completes.
    state.request = 14;
    step = step_secondary_states(state, 0, 0.1f);  // completes; takes 14 as next
    EXPECT_EQ(step.state_changed, 1);
    EXPECT_EQ(state.current, 21);
    EXPECT_EQ(state.next, 14);
    EXPECT_EQ(state.progress, 0.0f);
    EXPECT_TRUE(step.ended.empty());  // blending into the one-shot is no end
    // Request 1 differing from the target halves the blend: 0.2 s.
    state.request = 1;
    // Half of 0.4 s is 0.2, so this single step finishes the blend out of the one-shot.
    step = step_secondary_states(state, 0, 0.2f);
    ASSERT_EQ(step.ended.size(), 1u);
    EXPECT_EQ(step.ended[0], (SecondaryOneShotEnd{0, 1, 4, 0x100005, 0.2f}));
    EXPECT_EQ(state.one_shots[0].state, 4);
    EXPECT_EQ(state.one_shots[0].done, 1);
    // The owner is cleared as the end is reported, so it cannot be told twice.
    EXPECT_EQ(state.one_shots[0].owner, 0u);
    EXPECT_EQ(state.current, 14);
    EXPECT_EQ(state.next, 1);

    // An owner-less one-shot ends silently with done left clear; one already
    // done loses its owner without a record.
    for (std::uint8_t done : {0, 1}) {
        ActorSecondaryState s;
        s.current = 22;
        s.next = 3;
        s.request = 3;
        s.one_shots[1].owner = done ? 0x100007 : 0;
        s.one_shots[1].done = done;
        // A step of 0.4 s completes the blend at the default duration.
        step = step_secondary_states(s, 0, 0.4f);
        EXPECT_TRUE(step.ended.empty());
        EXPECT_EQ(s.one_shots[1].done, done);
        EXPECT_EQ(s.one_shots[1].owner, 0u);
        EXPECT_EQ(s.current, 3);
    }
    // State 22 blended in from 7 or 17..20 takes half the time.
    for (std::uint8_t from : {7, 17, 20, 16}) {
        ActorSecondaryState s;
        s.current = from;
        s.next = 22;
        s.request = 22;
        // 0.2 s completes a blend only if it was halved. State 16 sits just outside the range and
        // serves as the control: its blend is still running.
        step = step_secondary_states(s, 0, 0.2f);
        EXPECT_EQ(step.state_changed, from == 16 ? 0 : 1) << int(from);
    }
}

}  // namespace secondary_states_test

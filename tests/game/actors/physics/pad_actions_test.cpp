/*
 * Checks how pad action codes change the pad flags, the code-28 state and the nine edge slots.
 * run_pad_action works on a view that points to slots owned by the test, and returns true for a
 * code it knows even when that code is disabled or blocked. An unknown code returns false, and an
 * absent dependency is an error. The alternate messages are checked apart, by their accept test
 * alone.
 */
#include "pad_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::pad_actions_test {

using test::error_of;

// Slots that were reset: latched with false this frame.
std::vector<int> reset_slots(const std::array<ActorEdgePresetSlot, 9>& slots) {
    std::vector<int> out;
    for (int i = 0; i < 9; ++i) {
        // This works only on slots that started out zeroed, since one enabled and released earlier
        // looks the same.
        if (slots[i].enabled && !slots[i].held) out.push_back(i);
    }
    return out;
}

TEST(PadActions, CodeTable) {
    struct Case {
        const char* name;
        std::uint32_t code;
        bool enabled;
        std::uint8_t controlled;
        std::uint32_t flags_before;
        std::uint32_t flags_after;
        std::uint8_t code_28_after;
        std::vector<int> slots;
    };
    // The flag rows show one bit each: code 1 sets 0x1 and code 2 disabled clears it (0x3 to 0x2);
    // code 9 sets 0x2 and code 10 disabled clears that (0x3 to 0x1).
    const Case cases[] = {
        {"1 enabled", 1, true, 0, 0x0, 0x1, 1, {}},
        {"1 disabled", 1, false, 0, 0x0, 0x0, 1, {}},
        {"2 disabled", 2, false, 0, 0x3, 0x2, 1, {}},
        {"9", 9, true, 0, 0x0, 0x2, 1, {}},
        {"10 disabled", 10, false, 0, 0x3, 0x1, 1, {}},
        {"15 claimed", 15, true, 1, 0, 0, 1, {}},
        {"15 unclaimed", 15, true, 0, 0, 0, 1, {2, 3, 4, 8}},
        {"15 disabled", 15, false, 0, 0, 0, 1, {}},
        {"16 claimed", 16, true, 1, 0, 0, 1, {1}},
        {"16 unclaimed-driven", 16, true, 0, 0, 0, 1, {}},
        {"16 blocked", 16, true, 1, 0x10, 0x10, 1, {}},
        {"26", 26, true, 1, 0, 0, 1, {7, 8}},
        {"27", 27, true, 1, 0, 0, 1, {7}},
        {"27 disabled", 27, false, 1, 0, 0, 1, {}},
        {"28 disabled", 28, false, 0, 0, 0, 1, {}},
        {"29 disabled", 29, false, 0, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        std::array<ActorEdgePresetSlot, 9> slots{};
        PadActionView v;
        v.pad_flags = c.flags_before;
        v.enabled_flag = c.enabled;
        v.controlled = c.controlled;
        // These conditions are all met, so a row differs from the others only in its code, enabled
        // flag, controlled byte and starting flags.
        v.claim_gate = 1;
        v.player_driven = 1;
        v.object_resolved = 1;
        v.object_state = 1;
        v.slot_4_flag = 1;
        v.code_1_flag = 1;
        // Starts at 1 so that a clearing shows: among these rows only code 29 takes it to 0.
        v.code_28_state = 1;
        v.edge_slots = &slots;
        EXPECT_TRUE(run_pad_action(v, c.code)) << c.name;
        EXPECT_EQ(v.pad_flags, c.flags_after) << c.name;
        EXPECT_EQ(v.code_28_state, c.code_28_after) << c.name;
        EXPECT_EQ(reset_slots(slots), c.slots) << c.name;
    }
}

TEST(PadActions, Code28BlockedSlotsAndRefusals) {
    std::array<ActorEdgePresetSlot, 9> slots{};
    slots[7].enabled = 1;
    slots[7].held = 1;
    PadActionView v;
    v.enabled_flag = 1;
    v.edge_slots = &slots;
    EXPECT_TRUE(run_pad_action(v, 28));
    EXPECT_EQ(v.code_28_state, 0);  // needs the code-28 byte
    v.code_28_flag = 1;
    EXPECT_TRUE(run_pad_action(v, 28));
    EXPECT_EQ(v.code_28_state, 1);
    // A held slot is cleared by the reset.
    EXPECT_TRUE(run_pad_action(v, 27));
    EXPECT_EQ(slots[7].held, 0);
    v.control_word = 0x10000;
    // Wiped first, or slot 7 would still count as reset by the code 27 above.
    slots = {};
    EXPECT_TRUE(run_pad_action(v, 26));
    EXPECT_TRUE(reset_slots(slots).empty());
    // Unknown codes are told apart from known ones that did nothing, such as the code 26 just
    // before.
    for (std::uint32_t code : {0u, 3u, 40u, 44u}) EXPECT_FALSE(run_pad_action(v, code));

    v.edge_slots = nullptr;
    EXPECT_EQ(error_of([&] { run_pad_action(v, 15); }),
              "Actor pad action: physical edge slots are not hosted");
    // The slots are still null, but the claimed path stops earlier, at the object that was left
    // unresolved.
    v.controlled = v.claim_gate = v.player_driven = 1;
    EXPECT_EQ(error_of([&] { run_pad_action(v, 15); }),
              "Actor pad action: +3524 object is unresolved");
}

TEST(PadActions, AlternateMessages) {
    EXPECT_FALSE(alternate_pad_accepts(16, 1, {1, 1}));
    EXPECT_FALSE(alternate_pad_accepts(21, 1, {3, 1}));
    EXPECT_FALSE(alternate_pad_accepts(17, 0, {1, 0x100}));  // only the byte counts
    EXPECT_TRUE(alternate_pad_accepts(18, 1, {1, 0}));
    EXPECT_TRUE(alternate_pad_accepts(19, 0, {2, 0x100}));
    EXPECT_TRUE(alternate_pad_accepts(20, 0, {0, 0}));
}

}  // namespace tovik::pad_actions_test

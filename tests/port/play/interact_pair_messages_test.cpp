/*
 * Drives the two entry points that work on one InteractPairState and checks both what they return
 * and what they leave in the state. A trigger is either latched for a later read or, for kind 7,
 * goes to the pairing, and it answers with the messages to send. A change call reads the latch,
 * resets the pair or takes an agent out of it, and answers with an InteractPairChange. The latch
 * ties the two together: while it is set new triggers are refused, until a change call clears it.
 */
#include "interact_pair_messages.h"

#include <gtest/gtest.h>

#include <bit>

#include "error_text.h"

namespace interact_pair_messages_test {

using tovik::InteractHeightHost;
using tovik::play::interact_pair_change;
using tovik::play::interact_pair_trigger;
using tovik::play::InteractMessage;
using tovik::play::InteractPairChange;
using tovik::play::InteractPairState;
using tovik::test::error_of;
using Messages = std::vector<InteractMessage>;

constexpr std::uint64_t kOne = 0x01000001, kTwo = 0x02000001, kThree = 0x03000001;

// Interaction height 100 with the gate byte set.
std::uint64_t packed(float height = 100.0f) {
    // Bit 32 is the gate and the low 32 bits are the float's own bit pattern, so 100.0f, which is
    // 0x42C80000, packs to 0x142C80000.
    return (std::uint64_t{1} << 32) | std::bit_cast<std::uint32_t>(height);
}

// Gives every actor height 0, below the 100 that packed() carries by default, so the outcome does
// not vary with the agent.
const InteractHeightHost kAllLow{[](std::uint64_t) { return 0.0f; }};

TEST(InteractPairMessages, TriggersLatchOnceAndKindSevenPairs) {
    struct Case {
        const char* name;
        int kind;
        std::uint64_t agent;
        Messages expected;
        bool latches;
    };
    // Kinds 1 and 9 latch and answer with message 0x25 to the agent. Kind 7 answers with 49, fills
    // the first slot and leaves the latch clear, so a pairing does not block the next trigger.
    const Case cases[] = {
        {"a use trigger is latched", 1, kOne, {{kOne, 0x25}}, true},
        {"kind 9 too", 9, kTwo, {{kTwo, 0x25}}, true},
        {"kind 2 is ignored", 2, kOne, {}, false},
        {"kind 3 is ignored", 3, kOne, {}, false},
        {"agent 0 is ignored", 1, 0, {}, false},
        {"kind 7 runs the pairing", 7, kOne, {{kOne, 49}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own state, because a latch left by one case would refuse the next.
        InteractPairState state;
        EXPECT_EQ(interact_pair_trigger(state, c.kind, c.agent, packed(), &kAllLow, 44, 0xabcd),
                  c.expected);
        EXPECT_EQ(state.latched, c.latches ? 1 : 0);
        if (c.latches) {
            EXPECT_EQ(state.trigger_kind, c.kind);
            EXPECT_EQ(state.trigger_value, 44);
            EXPECT_EQ(state.trigger_extra, 0xabcdu);
            EXPECT_EQ(state.trigger_agent, c.agent);
        }
        if (c.kind == 7) {
            EXPECT_EQ(state.first_agent, kOne);
        }
    }

    // The pairing's own errors pass through unchanged.
    InteractPairState state;
    EXPECT_EQ(error_of([&] { interact_pair_trigger(state, 7, kOne, packed(), nullptr, 0, 0); }),
              "InteractGOBJ pairing 00216230: actor height hosting required");
}

TEST(InteractPairMessages, SecondTriggerWaitsUntilTheLatchedOneIsRead) {
    InteractPairState state;
    // A null height host and a packed value of 0 are accepted here, since latching does not
    // consult them; only the pairing kind demands a host.
    ASSERT_EQ(interact_pair_trigger(state, 1, kOne, 0, nullptr, 5, 6), (Messages{{kOne, 0x25}}));
    // While latched even the pairing kind is refused, and the latch holds.
    EXPECT_TRUE(interact_pair_trigger(state, 4, kTwo, 0, nullptr, 7, 8).empty());
    EXPECT_TRUE(interact_pair_trigger(state, 7, kTwo, packed(), &kAllLow, 0, 0).empty());
    // Shows that the latch is tested before the pairing runs: the refused kind 7 call left the
    // first slot empty.
    EXPECT_EQ(state.first_agent, 0u);

    InteractPairChange read;
    read.trigger_kind = 1;
    read.trigger_value = 5;
    read.trigger_extra = 6;
    read.trigger_agent = kOne;
    read.latched = 1;
    // The read is made by kTwo but still returns kOne as the trigger's agent, so the caller's
    // identity does not alter the answer. The returned latched is the value before the read clears
    // it.
    EXPECT_EQ(interact_pair_change(state, 0x0e, kTwo), read);
    EXPECT_EQ(state.latched, 0);
    // Read again: the fields stay, but nothing is latched any more.
    read.latched = 0;
    EXPECT_EQ(interact_pair_change(state, 0x0e, kTwo), read);

    EXPECT_EQ(interact_pair_trigger(state, 4, kTwo, 0, nullptr, 7, 8), (Messages{{kTwo, 0x25}}));
    EXPECT_EQ(state.trigger_agent, kTwo);
    EXPECT_EQ(state.trigger_extra, 8u);
}

TEST(InteractPairMessages, ResetAndLeave) {
    struct Case {
        const char* name;
        int kind;
        std::uint64_t first, second, agent;
        std::uint8_t done;
        // Agents handed back in the result. Only a reset fills this list, with the slots'
        // occupants other than the caller, so an agent that resets the pair is not told to release
        // itself.
        std::vector<std::uint64_t> released;
        std::int32_t result_kind;
        std::uint64_t first_after, second_after;
        std::uint8_t done_after;
    };
    // Kind 0x0d empties both slots and clears done, with result kind 3. Kind 0x0f empties only the
    // caller's slot, with result kind 2, and clears done only once both slots are empty: kTwo
    // leaving kOne behind keeps done at 1, then kOne leaving takes it to 0.
    const Case cases[] = {
        {"reset by the first agent returns the second", 0x0d, kOne, kTwo, kOne, 1, {kTwo}, 3, 0, 0,
         0},
        {"reset by an outsider returns both", 0x0d, kOne, kTwo, kThree, 1, {kOne, kTwo}, 3, 0, 0,
         0},
        {"reset skips empty slots", 0x0d, 0, kTwo, kThree, 0, {kTwo}, 3, 0, 0, 0},
        {"the second agent leaves, the pair stays done", 0x0f, kOne, kTwo, kTwo, 1, {}, 2, kOne,
         0, 1},
        {"the last agent leaves", 0x0f, kOne, 0, kOne, 1, {}, 2, 0, 0, 0},
        {"an outsider leaves nothing but the flags", 0x0f, kOne, kTwo, kThree, 1, {}, 2, kOne,
         kTwo, 1},
        {"an outsider with both slots empty clears done", 0x0f, 0, 0, kThree, 1, {}, 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InteractPairState state;
        state.first_agent = c.first;
        state.second_agent = c.second;
        state.done = c.done;
        // Starts with a pending trigger to show that reset and leave both drop it. The old kind 9
        // stays in the state, yet the result reports trigger kind 0, because only kind 0x0e copies
        // the trigger out.
        state.latched = 1;
        state.trigger_kind = 9;
        const InteractPairChange change = interact_pair_change(state, c.kind, c.agent);
        EXPECT_EQ(change.agents, c.released);
        EXPECT_EQ(change.kind, c.result_kind);
        EXPECT_EQ(change.has_result, 1);
        EXPECT_EQ(change.trigger_kind, 0);
        EXPECT_EQ(state.latched, 0);
        EXPECT_EQ(state.trigger_kind, 9);
        EXPECT_EQ(state.first_agent, c.first_after);
        EXPECT_EQ(state.second_agent, c.second_after);
        EXPECT_EQ(state.done, c.done_after);
    }

    // Any other kind is the empty result and leaves the state as it was.
    InteractPairState state;
    state.first_agent = kOne;
    state.latched = 1;
    // A kind that is not handled must not consume the latch, or a pending trigger would be lost
    // unread.
    EXPECT_EQ(interact_pair_change(state, 0x10, kOne), InteractPairChange{});
    EXPECT_EQ(state.first_agent, kOne);
    EXPECT_EQ(state.latched, 1);
}

}  // namespace interact_pair_messages_test

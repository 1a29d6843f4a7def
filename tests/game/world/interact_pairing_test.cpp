/*
 * Feeds agents and triggers into the pairing functions and compares the returned actions and the
 * state left in InteractPairState, which holds everything remembered between calls.
 * interact_pair_step fills the first slot, empties it when the same agent comes back, and closes
 * the pair when a second agent's height allows it. interact_pair_dispatch sits in front of it:
 * trigger 7 goes to pairing, while other accepted triggers are parked as one pending request.
 * interact_pair_cas then hands that request on, releases the agents or lets one leave. Agent 0
 * stands for an empty slot.
 */
#include "interact_pairing.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "error_text.h"

namespace interact_pairing_test {

using tovik::interact_pair_step;
using tovik::InteractAction;
using tovik::InteractHeightHost;
using tovik::InteractPairState;
using tovik::test::error_of;
using Actions = std::vector<InteractAction>;

constexpr std::uint64_t kOne = 0x01000001, kTwo = 0x02000001;

// Interaction height 100 with the gate byte set.
std::uint64_t word(float height = 100.0f, std::uint8_t gate = 1) {
    // The height's float bits fill the lower 32 bits and the gate byte starts at bit 32, so
    // word(100, 0) keeps the height and closes the gate.
    return (std::uint64_t{gate} << 32) | std::bit_cast<std::uint32_t>(height);
}

struct Heights {
    std::map<std::uint64_t, float> of;
    // The returned host points back at this object, so it must not outlive it. Heights are read at
    // call time, which lets a test move an agent between two steps; an agent without an entry
    // makes at() throw.
    InteractHeightHost host() {
        return {[this](std::uint64_t agent) { return of.at(agent); }};
    }
};

// An agent within 5 of the interaction height of 100 counts as level. The first agent gets 53 when
// level and 49 otherwise, and the closing actions depend on which of the two is level.
TEST(InteractPairing, ClosingThePairByWhoStandsLevel) {
    struct Case {
        const char* name;
        float first, second;
        Actions expected_first, expected_close;
    };
    const Case cases[] = {
        {"neither level", 80, 120, {{kOne, 49}}, {{kTwo, 52}, {kOne, 51}}},
        {"second level", 80, 104.9f, {{kOne, 49}}, {{kTwo, 56}, {kOne, 55}}},
        {"first level", 95.5f, 120, {{kOne, 53}}, {{kOne, 56}, {kTwo, 55}}},
    };
    for (const auto& c : cases) {
        Heights heights;
        heights.of = {{kOne, c.first}, {kTwo, c.second}};
        const InteractHeightHost host = heights.host();
        InteractPairState pair;
        EXPECT_EQ(interact_pair_step(pair, kOne, word(), &host), c.expected_first) << c.name;
        EXPECT_EQ(interact_pair_step(pair, kTwo, word(), &host), c.expected_close) << c.name;
        EXPECT_EQ(pair.done, 1) << c.name;
        EXPECT_EQ(pair.first_level, 0) << c.name;
        // A done pair ignores every further pairing trigger.
        EXPECT_TRUE(interact_pair_step(pair, kOne, word(), &host).empty()) << c.name;
        // This agent has no height in the map, so asking for one would throw. The empty answer
        // therefore also shows that a done pair returns before it looks at heights.
        EXPECT_TRUE(interact_pair_step(pair, 0x03000001, word(), &host).empty()) << c.name;
    }
}

// The same agent triggering twice is a leave, not a second partner. The leaving action matches the
// way it joined: 53 is undone by 54, and 49 by 50.
TEST(InteractPairing, FirstAgentLeavesAndComesBack) {
    Heights heights;
    heights.of = {{kOne, 100}, {kTwo, 100}};
    const InteractHeightHost host = heights.host();
    InteractPairState pair;
    EXPECT_EQ(interact_pair_step(pair, kOne, word(), &host), (Actions{{kOne, 53}}));
    EXPECT_EQ(interact_pair_step(pair, kOne, word(), &host), (Actions{{kOne, 54}}));
    EXPECT_EQ(pair.first, 0u);
    EXPECT_EQ(interact_pair_step(pair, kOne, word(), &host), (Actions{{kOne, 53}}));
    // Both level: the pair stays open until one steps off the level.
    EXPECT_TRUE(interact_pair_step(pair, kTwo, word(), &host).empty());
    EXPECT_EQ(pair.done, 0);
    // A distance of exactly 5 is already off the level, whereas 104.9 above still counted as
    // level. The same agent can simply trigger again to close the pair.
    heights.of[kTwo] = 105.0f;
    EXPECT_EQ(interact_pair_step(pair, kTwo, word(), &host), (Actions{{kOne, 56}, {kTwo, 55}}));

    heights.of[kOne] = 50;
    InteractPairState low;
    EXPECT_EQ(interact_pair_step(low, kOne, word(), &host), (Actions{{kOne, 49}}));
    EXPECT_EQ(interact_pair_step(low, kOne, word(), &host), (Actions{{kOne, 50}}));
    // With an empty first slot a closed gate is answered quietly; the same gate with a first agent
    // present is an error, as the next test shows.
    EXPECT_TRUE(interact_pair_step(low, kOne, word(100, 0), &host).empty());  // gate closed
    EXPECT_EQ(low.first, 0u);
}

TEST(InteractPairing, Failures) {
    Heights heights;
    heights.of = {{kOne, 100}, {kTwo, 0}};
    const InteractHeightHost host = heights.host();
    InteractPairState pair;
    EXPECT_EQ(error_of([&] { interact_pair_step(pair, 0, word(), &host); }),
              "InteractGOBJ pairing 00216230: the actor +30 does not resolve");
    // A missing host is an error once a height is needed, so a null host is acceptable on paths
    // that do not get that far.
    EXPECT_EQ(error_of([&] { interact_pair_step(pair, kOne, word(), nullptr); }),
              "InteractGOBJ pairing 00216230: actor height hosting required");
    // This joins kOne as first agent. Had the failed call above already stored kOne, this one
    // would count as leaving and the next check would find no first agent.
    interact_pair_step(pair, kOne, word(), &host);
    EXPECT_EQ(error_of([&] { interact_pair_step(pair, kTwo, word(100, 0), &host); }),
              "InteractGOBJ pairing 00216230: +a8 is null with a first agent (read unchecked at "
              "002163e8)");
    // The error is raised before the second agent is stored or the pair closed, so a caller that
    // catches it still has a usable pair with kOne waiting.
    EXPECT_EQ(pair.done, 0);
    EXPECT_EQ(pair.second, 0u);
}

TEST(InteractPairDispatch, PendingRequestsAndTheirTriggers) {
    Heights heights;
    heights.of = {{kOne, 100.0f}, {kTwo, 100.0f}};
    const InteractHeightHost host = heights.host();
    InteractPairState pair;
    // Agent 0 and triggers 2 and 3 answer nothing and record nothing.
    EXPECT_TRUE(tovik::interact_pair_dispatch(pair, 4, 0, word(), &host, 1, 2).empty());
    EXPECT_TRUE(tovik::interact_pair_dispatch(pair, 2, kOne, word(), &host, 1, 2).empty());
    EXPECT_TRUE(tovik::interact_pair_dispatch(pair, 3, kOne, word(), &host, 1, 2).empty());
    EXPECT_EQ(pair.pending, 0);
    // Trigger 7 pairs.
    EXPECT_EQ(tovik::interact_pair_dispatch(pair, 7, kOne, word(), &host, 0, 0),
              interact_pair_step(*std::make_unique<InteractPairState>(), kOne, word(), &host));
    // Another trigger becomes the pending request, which blocks the rest.
    EXPECT_EQ(tovik::interact_pair_dispatch(pair, 4, kTwo, word(), &host, 9, 8),
              (Actions{{kTwo, 37}}));
    EXPECT_EQ(pair.pending, 1);
    EXPECT_TRUE(tovik::interact_pair_dispatch(pair, 7, kTwo, word(), &host, 0, 0).empty());
    // CAS 14 hands it on once.
    const tovik::InteractCasResult forward = tovik::interact_pair_cas(pair, 14, kOne);
    ASSERT_TRUE(forward.forward.has_value());
    // The forwarded request names kTwo, who made it, and not kOne, who makes this call.
    EXPECT_EQ(*forward.forward, (tovik::InteractForward{4, 9, 8, kTwo}));
    EXPECT_FALSE(tovik::interact_pair_cas(pair, 14, kOne).forward.has_value());
    EXPECT_EQ(pair.pending, 0);
}

TEST(InteractPairDispatch, CasReleasesAndLeaves) {
    InteractPairState pair;
    pair.first = kOne;
    pair.second = kTwo;
    pair.done = 1;
    pair.pending = 1;
    // 15: the caller leaves; the pair stays done while the other holds on.
    EXPECT_TRUE(tovik::interact_pair_cas(pair, 15, kOne).release.empty());
    EXPECT_EQ(pair.first, 0u);
    EXPECT_EQ(pair.done, 1);
    EXPECT_EQ(pair.pending, 0);
    tovik::interact_pair_cas(pair, 15, kTwo);
    EXPECT_EQ(pair.done, 0);
    // 13: both agents but the caller are released and the pair emptied.
    pair = InteractPairState{1, kOne, kTwo, 1, 4, 1, 2, kOne, 1};
    // The caller kTwo is emptied from its slot as well but is not listed, so release holds just
    // the agent that still has to be told.
    EXPECT_EQ(tovik::interact_pair_cas(pair, 13, kTwo).release, (std::vector<std::uint64_t>{kOne}));
    EXPECT_EQ(pair.first, 0u);
    EXPECT_EQ(pair.second, 0u);
    EXPECT_EQ(pair.done, 0);
    EXPECT_EQ(pair.pending, 0);
    // Other values do nothing.
    pair.first = kOne;
    EXPECT_TRUE(tovik::interact_pair_cas(pair, 12, kTwo).release.empty());
    EXPECT_EQ(pair.first, kOne);
}

// The pair's states, one operation a row on the state the row gives: a
// trigger while one is pending answers nothing and keeps the pending one;
// CAS 14 hands the pending one on and lets the next be taken; CAS 13 from
// the first agent releases only the second and empties both slots; CAS 15
// from an agent in neither slot clears only the pending request, and the
// pair stops being done once both slots are empty.
TEST(InteractPairDispatch, StatesOperationByOperation) {
    constexpr std::uint64_t kThree = 0x03000001;
    struct Row {
        const char* name;
        InteractPairState before;
        std::int32_t trigger;  // a trigger of this type, or 0 for the CAS
        std::int32_t cas;
        std::uint64_t agent;
        Actions actions;
        std::vector<std::uint64_t> release;
        std::optional<tovik::InteractForward> forward;
        InteractPairState after;
    };
    // In these initialisers the first value is done, followed by the two agents; the last is the
    // pending flag, preceded by the stored trigger, its two values and the requesting agent.
    const InteractPairState paired{1, kOne, kTwo, 0, 0, 0, 0, 0, 0};
    const InteractPairState pending{1, kOne, kTwo, 0, 4, 9, 8, kOne, 1};
    const Row rows[] = {
        {"a trigger is taken", paired, 4, 0, kOne, {{kOne, 37}}, {}, {}, pending},
        {"a second trigger while one is pending", pending, 5, 0, kTwo, {}, {}, {}, pending},
        {"a pair trigger while one is pending", pending, 7, 0, kTwo, {}, {}, {}, pending},
        {"CAS 14 hands the pending one on",
         pending,
         0,
         14,
         kTwo,
         {},
         {},
         tovik::InteractForward{4, 9, 8, kOne},
         paired},
        {"and then the next is taken",
         paired,
         6,
         0,
         kTwo,
         {{kTwo, 37}},
         {},
         {},
         {1, kOne, kTwo, 0, 6, 9, 8, kTwo, 1}},
        {"CAS 14 with nothing pending", paired, 0, 14, kOne, {}, {}, {}, paired},
        {"CAS 13 from the first agent", pending, 0, 13, kOne, {}, {kTwo}, {}, {}},
        {"CAS 13 from an outsider", paired, 0, 13, kThree, {}, {kOne, kTwo}, {}, {}},
        {"CAS 15 from an outsider", pending, 0, 15, kThree, {}, {}, {}, paired},
        {"CAS 15 from the last agent",
         {1, 0, kTwo, 0, 4, 9, 8, kOne, 1},
         0,
         15,
         kTwo,
         {},
         {},
         {},
         {}},
        {"CAS 15 from an outsider of an empty pair",
         {1, 0, 0, 0, 4, 9, 8, kOne, 1},
         0,
         15,
         kThree,
         {},
         {},
         {},
         {}},
        {"another CAS value", pending, 0, 12, kOne, {}, {}, {}, pending},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InteractPairState pair = row.before;
        if (row.trigger != 0) {
            // No height host is given. That works because the table's one pairing trigger arrives
            // while a request is pending and is turned away before any height is needed.
            EXPECT_EQ(
                tovik::interact_pair_dispatch(pair, row.trigger, row.agent, word(), nullptr, 9, 8),
                row.actions);
        } else {
            const tovik::InteractCasResult result =
                tovik::interact_pair_cas(pair, row.cas, row.agent);
            EXPECT_EQ(result.release, row.release);
            EXPECT_EQ(result.forward, row.forward);
        }
        // Comparing the whole state also catches a field that an operation should have left alone.
        EXPECT_EQ(pair, row.after);
    }
}

}  // namespace interact_pairing_test

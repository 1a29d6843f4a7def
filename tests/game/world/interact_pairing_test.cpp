#include "interact_pairing.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>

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
    return (std::uint64_t{gate} << 32) | std::bit_cast<std::uint32_t>(height);
}

struct Heights {
    std::map<std::uint64_t, float> of;
    InteractHeightHost host() {
        return {[this](std::uint64_t agent) { return of.at(agent); }};
    }
};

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
        EXPECT_TRUE(interact_pair_step(pair, 0x03000001, word(), &host).empty()) << c.name;
    }
}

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
    heights.of[kTwo] = 105.0f;
    EXPECT_EQ(interact_pair_step(pair, kTwo, word(), &host), (Actions{{kOne, 56}, {kTwo, 55}}));

    heights.of[kOne] = 50;
    InteractPairState low;
    EXPECT_EQ(interact_pair_step(low, kOne, word(), &host), (Actions{{kOne, 49}}));
    EXPECT_EQ(interact_pair_step(low, kOne, word(), &host), (Actions{{kOne, 50}}));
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
    EXPECT_EQ(error_of([&] { interact_pair_step(pair, kOne, word(), nullptr); }),
              "InteractGOBJ pairing 00216230: actor height hosting required");
    interact_pair_step(pair, kOne, word(), &host);
    EXPECT_EQ(error_of([&] { interact_pair_step(pair, kTwo, word(100, 0), &host); }),
              "InteractGOBJ pairing 00216230: +a8 is null with a first agent (read unchecked at "
              "002163e8)");
    EXPECT_EQ(pair.done, 0);
    EXPECT_EQ(pair.second, 0u);
}

}  // namespace interact_pairing_test

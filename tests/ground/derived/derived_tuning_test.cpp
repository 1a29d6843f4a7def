// Actor and navigation tuning recovered from the initializers of the graph
// fixture (fixtures/graph_builders.s), and from copies with single words
// replaced.

#include "derived_tuning.h"
#include "derived_fixtures.h"
#include "error_text.h"
#include "graph_fixture.h"

#include <gtest/gtest.h>

namespace tovik::derived {
namespace {

using test::error_of;

class Tuning : public ::testing::Test {
protected:
    void SetUp() override { TOVIK_NEED_FIXTURES(); }

    // The executable with words replaced, by console address.
    ElfImage patched(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> words) const {
        std::vector<std::uint8_t> bytes = derived_test::graph_executable();
        for (const auto& [address, word] : words) {
            derived_test::patch_word(bytes, address, word);
        }
        return ElfImage(std::move(bytes));
    }

    std::string actor_error(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> words) {
        const ElfImage image = patched(words);
        return error_of([&] { actor_tuning_text(image); });
    }

    std::string navigation(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> words) {
        const ElfImage image = patched(words);
        std::string text;
        const std::string error = error_of([&] { text = navigation_tuning_text(image); });
        return error.empty() ? text : error;
    }
};

constexpr std::uint32_t nop = 0;
constexpr std::uint32_t jr_ra = 0x03E00008;

TEST_F(Tuning, ActorValuesInVariableOrder) {
    const ElfImage image = patched({});
    // 0 and -0 and a subnormal pass after the first variable; the last value
    // is stored in the delay slot of the call that ends the prefix.
    EXPECT_EQ(actor_tuning_text(image),
              "TOVIK_ACTOR_TUNING 1\n2 0.5 0 -0 1.40129846e-45 300 0.100000001 10 10 10 0.5 0.5 "
              "0.5 0.5 0.5 0.5 0.5 0.5 2 2 2 2\n");
}

TEST_F(Tuning, ActorPrefixRefusals) {
    const std::uint32_t prefix = 0x4C6C40;
    const std::uint32_t call = derived_test::graph_symbol("actor_init_after_call") - 8;
    const struct {
        std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> words;
        std::string message;
    } cases[] = {
        {{{prefix, nop}}, "Unsupported tuning initializer instruction at 0x4c6c40"},
        // sd ra, 16(sp) replaced by a second store of the first variable.
        {{{prefix + 12, 0xAC22CED8}}, "Tuning initialization is not a unique literal store"},
        // The first store made with SWC1.
        {{{prefix + 8, 0xE422CED8}}, "Tuning initialization is not a unique literal store"},
        // Its value from an unknown register (addiu v0, t1, 4).
        {{{prefix + 4, 0x25220004}}, "Tuning initialization is not a unique literal store"},
        // The base from an unknown register.
        {{{prefix, 0x25210000}}, "Unknown initializer store address"},
        {{{prefix + 12, 0x0C040000}}, "Unexpected initialization prefix call"},
        // Without the store in the delay slot one variable is missing.
        {{{call + 4, 0x3C070000}}, "Incomplete tuning initialization prefix"},
        {{{prefix + 4, 0x3C020000}}, "Unsupported actor tuning scalar at 0x49ced8"},
        {{{prefix + 4, 0x3C028000}}, "Unsupported actor tuning scalar at 0x49ced8"},
        {{{prefix + 0x30, 0x3C06C396}}, "Unsupported actor tuning scalar at 0x49cf68"},
        {{{prefix + 0x30, 0x3C067F80}}, "Unsupported actor tuning scalar at 0x49cf68"},
        {{{prefix + 0x30, 0x3C067FC0}}, "Unsupported actor tuning scalar at 0x49cf68"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(actor_error(c.words), c.message) << c.message;
    }
}

TEST_F(Tuning, ActorCurveCallSites) {
    const struct {
        std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> words;
        std::string message;
    } cases[] = {
        {{{0x1B6BEC, 0x3C033F00}}, "Actor curve constructor literal/setter call differs"},
        {{{0x1B6BF0, 0x44826800}}, "Actor curve constructor literal/setter call differs"},
        {{{0x1B6BF4, 0x0C06DE48}}, "Actor curve constructor literal/setter call differs"},
        {{{0x1B6C08, 0x260400C4}}, "Actor curve constructor literal/setter call differs"},
        {{{0x1B7930, nop}}, "Actor curve damping setter differs"},
        {{{0x1B7924, 0xE48C0054}}, "Actor curve damping setter differs"},
        {{{0x1B6BEC, 0x3C02BF00}}, "Actor constructor curve damping outside supported domain"},
        {{{0x1B6BFC, 0x3C027F80}}, "Actor constructor curve damping outside supported domain"},
        // Zero damping is allowed.
        {{{0x1B6BFC, 0x3C020000}}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(actor_error(c.words), c.message) << c.message;
    }
}

TEST_F(Tuning, NavigationValues) {
    EXPECT_EQ(navigation({}), "TOVIK_NAVIGATION_TUNING 1\n2 0.5 300\n");
    const std::uint32_t run1 = 0x4CC78C;
    const std::uint32_t run2 = 0x4C6DF4;
    const struct {
        std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> words;
        std::string expected;
    } cases[] = {
        // Zero is allowed at the first two values.
        {{{run1 + 4, 0x3C020000}}, "TOVIK_NAVIGATION_TUNING 1\n0 0.5 300\n"},
        {{{run1 + 12, 0x3C030000}}, "TOVIK_NAVIGATION_TUNING 1\n2 0 300\n"},
        {{{run2 + 4, 0x3C020000}}, "Invalid navigation distance tuning"},
        {{{run2 + 4, 0x3C02C000}}, "Invalid navigation distance tuning"},
        {{{run1 + 12, 0x3C03BF00}}, "Invalid navigation distance tuning"},
        // 1e-40, a subnormal: lui v0, 1; ori v0, v0, 0x16c2; then the store.
        {{{run1 + 4, 0x3C020001}, {run1 + 8, 0x344216C2}, {run1 + 32, 0xAC220410}},
         "Navigation tuning is outside finite normal-or-zero domain"},
        {{{run1 + 4, 0x3C027F80}}, "Navigation tuning is outside finite normal-or-zero domain"},
        {{{0x4CC808, 0x3C070000}}, "Navigation initializer return differs"},
        {{{run1, 0x25210000}}, "Navigation initializer has unknown store destination"},
        {{{run1 + 28, 0xAC230420}}, "Navigation tuning store is unknown or duplicated"},
        {{{run1 + 12, 0x00E01825}}, "Unsupported navigation initializer instruction"},
        {{{run1 + 12, 0x0000182D}},
         "TOVIK_NAVIGATION_TUNING 1\n2 0 300\n"},  // daddu v1, zero, zero
        {{{run1 + 12, 0x00E0182D}}, "Navigation tuning store is unknown or duplicated"},
        {{{run2 + 8, 0x3C040000}}, "Navigation tuning stores are incomplete"},
        {{{run1 + 32, nop}}, "Unsupported navigation initializer instruction"},
        // The word after the return is tracked, the return itself is not.
        {{{0x4CC80C, nop}}, "Unsupported navigation initializer instruction"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(navigation(c.words), c.expected) << c.expected;
    }
}

}  // namespace
}  // namespace tovik::derived

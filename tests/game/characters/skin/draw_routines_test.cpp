/*
 * Checks three lookups used while drawing characters: the matrix that hangs an object on a
 * figure's skeleton node, the replacement model for a weapon part, and whether a cached list of
 * lights still equals the lights a bit mask selects. The tests build small tables by hand and
 * compare exact results, including the error text for indices outside a table. They share no
 * state.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "character_draw_routines.h"
#include "error_text.h"

namespace tovik {
namespace {

using test::error_of;

// Row 3 holds the translation.
ConsoleMatrix moved_to(float x, float y, float z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

TEST(FigureAttachMatrix, ChainsSlotNodeAndFigure) {
    AttachSet slots{};
    slots[3].present = 1;
    slots[3].node_word = 0xAB01;  // node 1 in the low byte
    slots[3].frame = moved_to(0, 0, 5);
    slots[3].frame[0] = 2.0f;  // scales x first, so the order shows
    const std::vector<ConsoleMatrix> skeleton = {kConsoleIdentity, moved_to(1, 0, 0)};
    const ConsoleMatrix figure = moved_to(0, 10, 0);
    // The slot's frame applies first, then the node, then the figure: the translation (0, 0, 5)
    // gains 1 in x from node 1 and 10 in y from the figure, giving (1, 10, 5). With slot and node
    // swapped, the node's 1 would be scaled by 2 and x would come out as 2.
    const auto m = figure_attach_matrix(slots, 3, skeleton, figure);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(*m, multiply_matrices(slots[3].frame, multiply_matrices(skeleton[1], figure)));
    EXPECT_EQ((*m)[0], 2.0f);
    EXPECT_EQ((std::array<float, 3>{(*m)[12], (*m)[13], (*m)[14]}),
              (std::array<float, 3>{1, 10, 5}));
}

TEST(FigureAttachMatrix, AbsentSlotsAndBadIndices) {
    AttachSet slots{};
    slots[0].node_word = 200;  // not present: never looked at
    slots[1].present = 1;
    // The skeleton holds nodes 0 and 1, so 2 is the first index past its end.
    slots[1].node_word = 2;
    const std::vector<ConsoleMatrix> skeleton(2, kConsoleIdentity);
    EXPECT_FALSE(figure_attach_matrix(slots, 0, skeleton, kConsoleIdentity).has_value());
    EXPECT_EQ(error_of([&] { figure_attach_matrix(slots, 1, skeleton, kConsoleIdentity); }),
              "0019f350: the figure's attach point node outside the skeleton");
    EXPECT_EQ(error_of([&] { figure_attach_matrix(slots, 10, skeleton, kConsoleIdentity); }),
              "0019f350: the figure's attach slot outside its ten slots");
}

TEST(WeaponAttachEntry, LooksUpOnlyInsideTheTable) {
    auto part = std::make_shared<gfx::ReplacementModel>();
    auto record = std::make_shared<mods::GunModelOverrides>();
    // Indexed by LOD first and part second, the reverse of the order in which the lookup takes
    // them.
    record->entries[1][7] = part;
    const GunOverrideMap overrides = {{42, record}};
    struct Case {
        std::int32_t handle;
        std::uint32_t part;
        std::uint32_t lod;
        const gfx::ReplacementModel* expected;
    };
    const Case cases[] = {
        {42, 7, 1, part.get()}, {42, 7, 0, nullptr}, {42, 8, 1, nullptr},
        {42, 7, 2, nullptr},    {7, 7, 1, nullptr},  {42, 0xFFFFFFFFu, 1, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(weapon_attach_entry(overrides, c.handle, c.part, c.lod), c.expected)
            << c.handle << " " << c.part << " " << c.lod;
}

struct TestLight {
    std::array<float, 4> position;
    std::uint32_t kind;
    std::uint32_t flags;
};

TEST(LightSelection, ComparesTheSelectedLightsInOrder) {
    const std::vector<TestLight> lights = {
        {{0, 0, 0, 1}, 1, 0}, {{1, 0, 0, 1}, 2, 0}, {{2, 0, 0, 1}, 3, 0}, {{3, 0, 0, 1}, 4, 0}};
    const std::vector<TestLight> cached = {lights[1], lights[3]};
    std::vector<TestLight> moved = cached;
    moved[1].position[1] = -0.0f;  // equal as a float, not as bytes
    std::vector<TestLight> swapped = {lights[3], lights[1]};
    struct Case {
        std::uint32_t mask;
        const std::vector<TestLight>* cache;
        bool expected;
    };
    // Bit i selects light i, so 0b1010 picks lights 1 and 3. 0b0110 picks 1 and 2: the count
    // agrees and the first light matches, but light 2 meets the cached light 3. An empty mask
    // matches an empty cache.
    const Case cases[] = {
        {0b1010, &cached, true},   {0b1010, &moved, false},
        {0b1010, &swapped, false}, {0b1011, &cached, false},  // three selected, two cached
        {0b0110, &cached, false},  {0, nullptr, true},
    };
    const std::vector<TestLight> none;
    for (const Case& c : cases) {
        const auto& cache = c.cache ? *c.cache : none;
        EXPECT_EQ(light_selection_matches<TestLight>(c.mask, lights, cache), c.expected) << c.mask;
    }
    // Lights 1 and 33 share bit 1: a second selected light the cache does
    // not hold is a mismatch, never a read past the cache.
    const std::vector<TestLight> many(34, lights[0]);
    // All 34 lights are equal, so light 1 matches the cached one and only the count can make the
    // result false.
    const std::vector<TestLight> one = {lights[0]};
    EXPECT_FALSE(light_selection_matches<TestLight>(0b10, many, one));
}

}  // namespace
}  // namespace tovik

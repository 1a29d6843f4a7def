// Figure light rigs from the disc's light tables: the table's start, the
// directional lights kept, the table's end and the built-in rig.

#include "figure_light_rigs.h"

#include <gtest/gtest.h>

#include <string>

namespace figure_light_rigs_test {

using namespace tovik::mods;

// Builds one table row. The fixed numbers around the direction are fillers that differ from the
// tested directions, so a parser reading the wrong columns gives wrong results.
std::string light(const char* name, const char* type, const char* direction, const char* colour,
                  const char* intensity) {
    return std::string(name) + " 1, x " + type + " 0 0 0  1 1 1  " + direction + "  9 9 9,  " +
           colour + ", " + intensity + "\n";
}

TEST(FigureLightRigs, ManlightTable) {
    // Of these rows only key, fill, a and b should be kept: amb is not directional, fifth comes
    // after the limit of four is reached, and after lies beyond END. The first line has LIGHT in
    // mid-line, which must not open the table.
    const std::string text = "comment LIGHT not at the start\n"
                             "LIGHTS\n"
                             "name num type ...\n" +
                             light("key", "DIRECTIONAL", "0 0 -2", "1 0.5 0.25", "0.5") +
                             light("amb", "AMBIENT", "5 5 5", "1 1 1", "1") +
                             light("fill", "DIRECT", "0 0 0", "0.1 0.2 0.3", "1") +
                             light("a", "DIRECT", "3 0 4", "1 1 1", "0.25") +
                             light("b", "DIRECT", "0 2 0", "1 1 1", "1") +
                             light("fifth", "DIRECT", "1 0 0", "1 1 1", "1") + "END\n" +
                             light("after", "DIRECT", "1 0 0", "1 1 1", "1");
    const LightRig rig = parse_light_rig(text);
    EXPECT_EQ(rig.count, 4u);
    EXPECT_FLOAT_EQ(rig.directions[0][2], -1);
    // A colour is stored as colour x intensity x 128, so 1 x 0.5 x 128 = 64, with 32 and 16 for
    // the other two channels.
    EXPECT_FLOAT_EQ(rig.colours[0][0], 64);
    EXPECT_FLOAT_EQ(rig.colours[0][1], 32);
    EXPECT_FLOAT_EQ(rig.colours[0][2], 16);
    EXPECT_EQ(rig.directions[1], (std::array<float, 3>{0, 0, 0}));  // zero stays zero
    EXPECT_FLOAT_EQ(rig.colours[1][2], 0.3f * 128);
    // The direction is scaled to unit length: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A
    // zero vector has no length to divide by.
    EXPECT_FLOAT_EQ(rig.directions[2][0], 0.6f);
    EXPECT_FLOAT_EQ(rig.directions[2][2], 0.8f);
    EXPECT_FLOAT_EQ(rig.colours[2][0], 32);
    EXPECT_FLOAT_EQ(rig.directions[3][1], 1);

    // Without a "LIGHT" line at a line's start: no lights.
    EXPECT_EQ(parse_light_rig("x LIGHT\n" + light("k", "DIRECT", "1 0 0", "1 1 1", "1")).count, 0u);
}

// A number a float cannot hold, given or made by the colour's product, ends
// the table: the lights before it stay, none after it is read.
TEST(FigureLightRigs, NumbersBeyondAFloatEndTheTable) {
    const std::string head = "LIGHTS\nname num type ...\n" + light("key", "DIRECT", "0 0 -2", "1 1 1", "0.5");
    const std::string after = light("after", "DIRECT", "1 0 0", "1 1 1", "1");
    // 2e51 is itself beyond a float's range of about 3.4e38, while 1e38 fits until the factor of
    // 128 makes it 1.28e40. The ambient row would be skipped anyway, yet its bad intensity still
    // ends the table.
    for (const std::string& bad : {light("big", "DIRECT", "0 1 0", "2e51 1 1", "1"),
                                   light("huge", "DIRECT", "0 1 0", "1 1 1", "1e38"),
                                   light("inf", "DIRECT", "0 inf 0", "1 1 1", "1"),
                                   light("nan", "DIRECT", "0 1 0", "nan 1 1", "1"),
                                   light("amb", "AMBIENT", "0 1 0", "1 1 1", "inf")}) {
        const LightRig rig = parse_light_rig(head + bad + after);
        EXPECT_EQ(rig.count, 1u) << bad;
        EXPECT_FLOAT_EQ(rig.colours[0][0], 64) << bad;
        // The slot after the last good light must stay zero, so neither the bad row nor the one
        // after it leaves partial values behind.
        EXPECT_EQ(rig.colours[1], (std::array<float, 4>{0, 0, 0, 0})) << bad;
    }
}

TEST(FigureLightRigs, BuiltInRigAndThePair) {
    const std::string gun = "LIGHT\n\n" + light("k", "DIRECT", "0 0 3", "1 1 1", "1");
    // With no table for the character the built-in rig is used, while the weapon's rig is parsed
    // from its own text.
    const FigureLightRigs rigs = build_light_rig(std::nullopt, gun);
    EXPECT_EQ(rigs.character.count, 4u);
    EXPECT_NEAR(rigs.character.directions[0][0], 0, 1e-6);
    // The character's rig is turned: the same light has a y of +0.316 in light_rig_or_default,
    // checked at the end of this test, and -0.316 here.
    EXPECT_NEAR(rigs.character.directions[0][1], -0.316, 5e-4);
    EXPECT_NEAR(rigs.character.directions[0][2], -0.949, 5e-4);
    EXPECT_FLOAT_EQ(rigs.character.colours[2][0], 0.9f);
    EXPECT_EQ(rigs.weapon.count, 1u);
    EXPECT_FLOAT_EQ(rigs.weapon.directions[0][2], 1);  // the weapon's rig is not turned

    const LightRig defaults = light_rig_or_default(std::nullopt);
    EXPECT_NEAR(defaults.directions[0][1], 0.316, 5e-4);
    EXPECT_NEAR(defaults.directions[3][0], 0.577, 5e-4);
}

}  // namespace figure_light_rigs_test

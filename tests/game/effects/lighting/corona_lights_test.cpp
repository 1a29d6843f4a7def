/*
 * Pins which lights get a corona, what a record holds and which inputs are refused, using scenes
 * of at most one light. One helper makes the light; a second puts it in a pool, builds the one-row
 * visibility table and runs the update, so a test states just what it varies. Nothing carries over
 * between calls, since the light set is rebuilt each time.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "corona_lights.h"
#include "error_text.h"

namespace corona_lights_test {
namespace {

using namespace tovik;
using tovik::test::error_of;

// The range of 10 makes a radius of 5, easy to tell from one based on the default range, which
// gives 4.
LevelLight corona_test_light(std::uint32_t class_code, std::uint8_t type, std::uint8_t flags) {
    LevelLight l;
    l.class_code = class_code;
    l.id = 1;
    l.type = type;
    l.flags = flags;
    l.colour = {1.0f, 1.0f, 1.0f, 0.0f};
    l.position = {1.0f, 2.0f, 3.0f, 1.0f};
    l.range = 10.0f;
    return l;
}

// One light in `pool` slot 0, seen with visible class 3.
std::vector<CoronaLightRecord> coronas_of(std::int32_t mode, std::uint8_t pool, const LevelLight& light,
                                          std::uint8_t visible_class = 3, const HeldPointLight& held = {},
                                          const CoronaGlareFactor& factor = {}) {
    // The light has to land in slot 0, the slot the row names, which holds because the pool is
    // empty before the push.
    LevelLights lights;
    light_pool(lights, pool).push_back(light);
    const VisibleLight row{pool, 0, visible_class};
    return update_corona_lights(mode, lights, std::span(&row, 1), held, factor);
}

TEST(CoronaLights, WhichLightsQualifyInEachMode) {
    struct Case {
        const char* name;
        std::int32_t mode;
        std::uint8_t pool;
        std::uint8_t type;
        std::uint8_t flags;
        std::uint8_t visible_class;
        std::size_t records;
    };
    // Read as rules: in mode 0 a spot or point light needs flag 0x08 or 0x10 and a visible class
    // of 1 or 3; modes 1 and 2 take point lights even without flags, while a spot gets nothing in
    // mode 1; modes 3 and 4 give no records.
    const Case cases[] = {
        {"mode 0 spot without flags", 0, kSpotPool, kSpotLightType, 0, 3, 0},
        {"mode 0 spot with glare", 0, kSpotPool, kSpotLightType, 0x10, 3, 1},
        {"mode 0 point with flare", 0, kPointPool, kPointLightTypeBit, 0x08, 1, 1},
        {"mode 0 class 2 is not seen", 0, kPointPool, kPointLightTypeBit, 0x08, 2, 0},
        {"mode 0 directional", 0, kDirectionalPool, kDirectionalLightType, 0x18, 3, 0},
        {"mode 1 point without flags", 1, kPointPool, kPointLightTypeBit, 0, 3, 1},
        {"mode 2 point without flags", 2, kPointPool, kPointLightTypeBit, 0, 1, 1},
        {"mode 1 spot", 1, kSpotPool, kSpotLightType, 0x18, 3, 0},
        {"mode 3 point", 3, kPointPool, kPointLightTypeBit, 0x18, 3, 0},
        {"mode 4 point", 4, kPointPool, kPointLightTypeBit, 0x18, 3, 0},
    };
    for (const Case& c : cases) {
        const LevelLight light =
            corona_test_light(c.pool == kSpotPool ? kSpotLightClass : kPointLightClass, c.type, c.flags);
        EXPECT_EQ(coronas_of(c.mode, c.pool, light, c.visible_class).size(), c.records) << c.name;
    }
}

TEST(CoronaLights, GlowAndLensFlareRows) {
    // Mode 0 glare spot: one row, glare byte set.
    std::vector<CoronaLightRecord> r = coronas_of(0, kSpotPool, corona_test_light(kSpotLightClass, kSpotLightType, 0x10));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].row_count, 1u);
    EXPECT_EQ(r[0].glare, 1);
    EXPECT_EQ(r[0].ordinary, 1u);
    // Half the light's own range of 10.
    EXPECT_EQ(r[0].radius, 5.0f);
    EXPECT_EQ(r[0].position, (std::array<float, 4>{1.0f, 2.0f, 3.0f, 1.0f}));
    // Rows past row_count stay zero.
    EXPECT_EQ(r[0].rows[1], (std::array<float, 4>{}));

    // A flare light in a goggle mode: nine rows, alpha times 0.7.
    r = coronas_of(1, kPointPool, corona_test_light(kPointLightClass, kPointLightTypeBit, 0x08));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].row_count, 9u);
    EXPECT_EQ(r[0].glare, 0);
    // 0.7 x 0.7, and 0.2 x 0.7 in row 3 below. The scaled alphas are compared with a tolerance,
    // the unscaled values exactly.
    EXPECT_FLOAT_EQ(r[0].rows[0][3], 0.49f);
    EXPECT_EQ(r[0].rows[3][0], 0.3f);
    EXPECT_EQ(r[0].rows[3][1], 0.8f);
    EXPECT_EQ(r[0].rows[3][2], 0.35f);
    EXPECT_FLOAT_EQ(r[0].rows[3][3], 0.14f);
    EXPECT_EQ(r[0].rows[8][2], 0.11f);
}

TEST(CoronaLights, HeldPointLightAndFlashlightGlare) {
    const LevelLight point = corona_test_light(kPointLightClass, kPointLightTypeBit, 0);
    // This light qualifies in mode 1, so the empty result comes from the hold alone. It takes both
    // the matching slot and the held byte: the next two lines change one each.
    EXPECT_TRUE(coronas_of(1, kPointPool, point, 3, {0, 1}).empty());
    EXPECT_EQ(coronas_of(1, kPointPool, point, 3, {0, 0}).size(), 1u);  // not held
    EXPECT_EQ(coronas_of(1, kPointPool, point, 3, {1, 1}).size(), 1u);  // another slot held

    // The flashlight's glare light: half the default range times the factor.
    const LevelLight glare = corona_test_light(kDefaultRangeLightClass, kPointLightTypeBit, 0x10);
    // The callback turns visible class 3 into a factor of 1.5, which shows that it is given the
    // table row. The light's own range of 10 plays no part, or the radius would be 7.5.
    std::vector<CoronaLightRecord> r =
        coronas_of(0, kPointPool, glare, 3, {}, [](const VisibleLight& row) { return row.light_class * 0.5f; });
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].radius, 6.0f);  // 0.5 x 8 x 1.5
    EXPECT_EQ(r[0].ordinary, 0u);
    // Its other light takes the default range without a factor.
    r = coronas_of(1, kPointPool, corona_test_light(kDefaultRangeLightClass, 0x40, 0));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].radius, 4.0f);
}

TEST(CoronaLights, Errors) {
    struct Case {
        const char* name;
        std::function<void()> action;
        std::string message;
    };
    const Case cases[] = {
        {"row past its pool even in mode 3",
         [] {
             // The pool is empty, so slot 0 is already out of range. Mode 3 gives no coronas, yet
             // the row is still checked.
             LevelLights lights;
             const VisibleLight row{kPointPool, 0, 3};
             update_corona_lights(3, lights, std::span(&row, 1), {}, {});
         },
         "00372b40: light table row past its pool"},
        {"released light",
         [] { coronas_of(1, kPointPool, corona_test_light(kReleasedLightClass, kPointLightTypeBit, 0)); },
         "0025f4c0: a corona light already released (vtable 004d9280: vcalls +20 / +24 / +34 run past its 8 "
         "words, undefined in the original)"},
        {"not a light",
         [] { coronas_of(1, kPointPool, corona_test_light(0x4D1230, kPointLightTypeBit, 0)); },
         "0025f4c0: corona light with a vtable 4d1230 that is not a light's (vcalls +20 / +24 / +34)"},
        {"glare without its factor",
         [] { coronas_of(0, kPointPool, corona_test_light(kDefaultRangeLightClass, kPointLightTypeBit, 0x10)); },
         "0025f4c0: flashlight glare light without its +0x40"},
        {"vision mode 5",
         [] { coronas_of(5, kPointPool, corona_test_light(kPointLightClass, kPointLightTypeBit, 0)); },
         "Corona lights: vision mode 5 is not one of 0 to 4."},
    };
    // Messages are compared in full, so rewording one in the code under test breaks its case here.
    for (const Case& c : cases) EXPECT_EQ(error_of(c.action), c.message) << c.name;
}

}  // namespace
}  // namespace corona_lights_test

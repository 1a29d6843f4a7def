// The glare factor the level's coronas size a flashlight's glare light by.

#include "level_coronas.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "error_text.h"
#include "level_lights.h"

namespace level_coronas_test {
namespace {

using tovik::test::error_of;

// Without the combat session a glare light has no flashlight to answer for
// it, in any pool: the factor fails naming the missing flashlight object
// rather than leaving the corona without its size.
TEST(LevelCoronas, AGlareLightWithoutItsFlashlightFailsNamingIt) {
    const tovik::CoronaGlareFactor factor = tovik::play::flashlight_glare_factor(nullptr);
    ASSERT_TRUE(factor);
    for (const std::uint8_t pool : {tovik::kPointPool, tovik::kSpotPool, tovik::kDirectionalPool}) {
        SCOPED_TRACE(static_cast<int>(pool));
        EXPECT_EQ(error_of([&] { factor(tovik::VisibleLight{pool, 0, 0}); }),
                  "0045bbe0: a flashlight glare light with no flashlight object");
    }
}

}  // namespace
}  // namespace level_coronas_test

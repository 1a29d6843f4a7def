#include "hud_screen_draw.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "error_text.h"
#include "hud_screen_files.h"
#include "ie_file.h"

namespace hud_screen_draw_test {

using namespace tovik;
using tovik::test::error_of;

TEST(HudScreenDraw, TheScreenMatrixLaysXAndYOnXAndDepth) {
    EXPECT_EQ(hud_screen_matrix({true, 2.0f, 3.0f}),
              (ConsoleMatrix{2, 0, 0, 0, 0, 0, 2, 0, 0, 1, 0, 0, 0, 0, 3, 1}));
    // A denormal scale or depth becomes a zero of its sign.
    const float tiny = -std::numeric_limits<float>::denorm_min();
    const ConsoleMatrix flushed = hud_screen_matrix({true, tiny, -tiny});
    for (const int at : {0, 6}) {
        EXPECT_EQ(flushed[at], 0.0f) << at;
        EXPECT_TRUE(std::signbit(flushed[at])) << at;
    }
    EXPECT_EQ(flushed[14], 0.0f);
    EXPECT_FALSE(std::signbit(flushed[14]));
    // An infinite or NaN scale or depth is refused.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const HudScreenDrawGlobals& bad :
         {HudScreenDrawGlobals{true, inf, 1.0f}, HudScreenDrawGlobals{true, 1.0f, -inf},
          HudScreenDrawGlobals{true, nan, 1.0f}, HudScreenDrawGlobals{true, 1.0f, nan}}) {
        EXPECT_EQ(error_of([&] { hud_screen_matrix(bad); }),
                  "unhosted(0x3e7900): HUD screen draw scale / depth with exponent 255");
    }
}

// The draw pushes the screen matrix over the state's stack for the root and
// its children and leaves the stack, the flags and the screen-space bytes
// as the console's draw does; not enabled, it draws and changes nothing.
TEST(HudScreenDraw, TheDrawLeavesTheStackAndFlagsAsItFoundThem) {
    const std::vector<std::uint8_t> file = test::hud_screen_file("IAMAP");
    IeScreen screen(parse_ie_file(file.data(), file.size()), 0, nullptr);
    screen.set_node_active(0, true, true);  // the whole screen shows
    IeDrawState state;
    state.flags = 0x40;
    state.screen_space = 0;
    GuiDrawList list;

    // Not enabled: nothing drawn, nothing changed.
    EXPECT_FALSE(hud_screen_draw_003e7670(list, state, screen, {false, 1.0f, 1.0f}));
    EXPECT_TRUE(list.batches.empty());
    EXPECT_EQ(state.screen_space, 0);
    EXPECT_EQ(state.matrix_dirty, 0);

    const HudScreenDrawGlobals globals{true, 2.0f, 0.5f};
    EXPECT_TRUE(hud_screen_draw_003e7670(list, state, screen, globals));
    EXPECT_EQ(state.depth, 0);
    EXPECT_EQ(state.top_matrix(), kConsoleIdentity);
    EXPECT_EQ(state.flags, 0x40);
    EXPECT_EQ(state.matrix_dirty, 1);
    EXPECT_EQ(state.screen_space, 1);
    EXPECT_EQ(state.clip_used, 1);

}

}  // namespace hud_screen_draw_test

/*
 * Draws a screen by pushing its own matrix, drawing from node 0, and then undoing the push and the
 * flag changes. The matrix is built before the draw state is touched, so a refused scale or depth
 * leaves the stack as it was.
 */
#include "hud_screen_draw.h"

#include <bit>
#include <cstdint>
#include <stdexcept>

#include "console_float.h"
#include "ie_screen_draw.h"

namespace tovik {

namespace {

bool exponent_255(float value) {
    return (std::bit_cast<std::uint32_t>(value) & 0x7F800000u) == 0x7F800000u;
}

// The two bytes the screen draw sets around its root: batches are drawn in
// screen space, as after a clip node.
void hud_screen_space(IeDrawState& state) {
    state.screen_space = 1;
    state.clip_used = 1;
}

}  // namespace

ConsoleMatrix hud_screen_matrix(const HudScreenDrawGlobals& globals) {
    if (exponent_255(globals.scale) || exponent_255(globals.depth))
        throw std::runtime_error(
            "unhosted(0x3e7900): HUD screen draw scale / depth with exponent 255");
    // As a row vector, (x, y, z, 1) becomes (x * scale, z, y * scale + depth, 1): with scale 2 and
    // depth 3, (4, 5, 6) lands at (8, 6, 13).
    ConsoleMatrix m{globals.scale, 0, 0, 0, 0, 0, globals.scale, 0, 0, 1, 0, 0, 0, 0, globals.depth, 1};
    for (float& element : m) element = flush_denormal(element);
    return m;
}

bool hud_screen_draw_003e7670(GuiDrawList& list, IeDrawState& state, IeScreen& screen,
                              const HudScreenDrawGlobals& globals) {
    if (!globals.enabled) return false;
    const ConsoleMatrix matrix = hud_screen_matrix(globals);
    const std::int32_t flags = state.flags;
    state.push_matrix() = matrix;
    state.matrix_dirty = 1;
    hud_screen_space(state);
    draw_ie_node(list, state, screen, 0);
    hud_screen_space(state);
    state.flags = flags;
    // The pop below changes the top matrix again, so it is marked dirty a second time.
    state.matrix_dirty = 1;
    --state.depth;
    return true;
}

}  // namespace tovik

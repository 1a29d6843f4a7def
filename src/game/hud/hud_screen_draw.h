#pragma once
// The HUD screen draw (003e7670): an interface-element screen drawn from its
// root node under the HUD screen matrix, which lays the screen's x and y out
// on the GUI's x and depth. The in-level overlay, the level's loading screen
// and the front end's LAN lobby draw their IE screens through it.

#include "console_matrix.h"
#include "gui_draw_list.h"
#include "ie_draw_state.h"
#include "ie_screen.h"

namespace tovik {

struct HudScreenDrawGlobals {
    bool enabled = true;  // the screen is drawn
    float scale = 1.0f;   // horizontal and depth scale of the screen matrix
    float depth = 1.0f;   // depth offset of the screen matrix
};

// Rows (scale, 0, 0, 0), (0, 0, scale, 0), (0, 1, 0, 0), (0, 0, depth, 1),
// each element flushed as the console's vector unit forms it (a denormal
// becomes a zero of its sign). A scale or depth that is infinite or NaN
// raises "unhosted(0x3e7900): HUD screen draw scale / depth with exponent
// 255".
ConsoleMatrix hud_screen_matrix(const HudScreenDrawGlobals& globals);

// Draws the screen's root node and its children into the list under the
// HUD screen matrix, leaving the draw state's flags and matrix stack as it
// found them; false, with nothing drawn, when the globals are not enabled.
bool hud_screen_draw_003e7670(GuiDrawList& list, IeDrawState& state, IeScreen& screen,
                              const HudScreenDrawGlobals& globals);

}  // namespace tovik

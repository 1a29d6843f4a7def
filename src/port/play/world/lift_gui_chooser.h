#pragma once
// The in-level GUI's chooser ("choosemenu") as the lifts' floor chooser: a
// lift that asks for it fills the runtime's chooser with its floors, names
// itself the receiver and shows it for the local player; the runtime's
// answer hook brings the player's pick back as a menu choice.

#include "lift_effects.h"

namespace tovik::gui {
class GuiRuntime;
}

namespace tovik::play {

// Each operation acts on `runtime`, which must outlive the result. The
// shown chooser's context is the local player's handle, so the answer names
// the player as the chooser.
LiftFloorChooser gui_floor_chooser(gui::GuiRuntime& runtime);

}  // namespace tovik::play

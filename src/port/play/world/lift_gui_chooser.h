#pragma once
// The in-level GUI's chooser ("choosemenu") as the lifts' floor chooser: a
// lift that asks for it fills the runtime's chooser with its floors, names
// itself the receiver and shows it for the local player; the runtime's
// answer hook brings the player's pick back as a menu choice.

#include <cstdint>

#include "lift_effects.h"

namespace tovik::gui {
class GuiRuntime;
}

namespace tovik::play {

// Each operation acts on `runtime`, which must outlive the result. The
// chooser is shown for the local player: its context is the player's object
// ID, which the answer carries back as the chooser, so that the scripts hear
// the player as the sender (0: the answer names no one).
LiftFloorChooser gui_floor_chooser(gui::GuiRuntime& runtime, std::uint32_t player);

}  // namespace tovik::play

#pragma once
// The figure builders' mod hooks filled with the character model overrides,
// each part's shapes matched against the table its kind takes.

#include "figure_builder.h"

namespace tovik::mods {

// The figure builders' hooks: a character's overrides are loaded for its
// skeleton member's name, and their images hung on its textures.
CharacterModHooks character_mod_hooks();

}  // namespace tovik::mods

#pragma once
// The gear drawing wired to the frame's character skinning pass: the pass's
// gear hook draws the weapon models, backpacks and projectiles into the
// frame mesh, a replacement part going to the GPU as one of the pass's GPU
// draws (counted on the GPU) or through a processor source (counted on the
// CPU). The vision-mode shading works on the same mesh and GPU draws.

#include <functional>
#include <vector>

#include "character_skinning_pass.h"
#include "gear_mesh_frame.h"
#include "gun_model_draw.h"
#include "part_draw_order.h"
#include "replacement_model.h"
#include "scene_mesh.h"
#include "vision_mode_shading.h"

namespace tovik {

// The skin palette that poses a replacement gun part by the gun's 11
// matrices (mods::gun_replacement_palette).
using GunReplacementPalette =
    std::function<std::vector<gfx::SkinPaletteEntry>(const GunReplacementPart&, const GunPalette&)>;

// The pass's services for a gear frame over its mesh.
GearMeshServices<Mesh> skinning_pass_gear_services(CharacterSkinningPass& pass,
                                                   GunReplacementPalette palette);

// The hook the play session installs as the pass's `gear`. It also fills
// the gear routines' GPU test from the replacement part's model.
GearHook gear_pass_hook(GearDrawing& gear, GunReplacementPalette palette);

// Wires the frame's character pass as the play session runs it: each placed
// character's parts are put in draw order, the order's draw ranges emptied
// at the pass's first placement (the player's) so they hold this frame's
// characters alone, and the gear drawing (when the level draws gear) follows
// the characters.
void wire_character_pass(CharacterSkinningPass& pass, CharacterDrawOrder& order, GearDrawing* gear,
                         GunReplacementPalette palette);

// The vision-mode shading of the frame's character mesh.
using CharacterVisionShading = VisionShading<Mesh, gfx::GpuReplacementDraw>;

}  // namespace tovik

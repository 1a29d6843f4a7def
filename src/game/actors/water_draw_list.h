#pragma once
// The flat list of textured quads the water drawer turns into triangles each
// frame: per slot of the water-effect set, in slot order, the splash ring
// first and then its ripples. Made anew on every call; the drawer's texture
// frame map is the only state that outlives it.

#include <vector>

#include "water_draw_records.h"

namespace tovik {

class WaterEffectSet;

// Raises what the record builders raise; the list built so far is dropped,
// while frame map changes already made stay.
std::vector<WaterDrawRecord> gather_water_draw_records(const WaterEffectSet& set,
                                                       WaterTextureFrames& frames);

}  // namespace tovik

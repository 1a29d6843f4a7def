#pragma once
// The character mesh services over the play session's disc image: archive
// members, the console executable's tables by address, the TDX decoder and
// the mods' member keys, with report text on the session's output.

#include <iosfwd>

#include "character_mesh_host.h"

namespace tovik {
struct DiscImage;
}

namespace tovik::play {

// Both referents must outlive the host.
CharacterMeshHost level_character_host(DiscImage& disc, std::ostream& out);

}  // namespace tovik::play

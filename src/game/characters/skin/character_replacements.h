#pragma once
// A character's mod replacement parts for one frame: the per-part draw list
// (the model and a copy of the character's skin palette) and the processor
// skinning of every replaced part into the character's part geometry. Each
// thread keeps its own draw list, so worker threads skin different
// characters at once without locks.
//
// Morph shapes of replaced parts and the importers that load overrides from
// mod files are not built yet: a level-0 part that would need its shapes
// moved fails saying so.

#include <cstdint>
#include <vector>

#include "actor_pieces.h"
#include "replacement_model.h"

namespace tovik {
class AnimatedCharacter;
}

namespace tovik::mods {

// One draw per entry of the overrides' list for `level` (0 or 1); entries
// without a model stay empty.
void prepare_replacement_draws(const CharacterModelOverrides& overrides, int level,
                               const AnimatedCharacter& character,
                               std::vector<gfx::ReplacementDraw>& draws);

// Skins every replaced part of the character into its entry of `geometry`.
void submit_replacement_draw(const CharacterModelOverrides& overrides, int level,
                             const AnimatedCharacter& character,
                             std::vector<AnimatedCharacterGeometry>& geometry);

// Whole-part skinning of one draw into a part's geometry.
void skin_replacement_into(const gfx::ReplacementDraw& draw, SkmMesh& mesh);

}  // namespace tovik::mods

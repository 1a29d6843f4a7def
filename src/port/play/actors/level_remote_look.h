#pragma once
// Another console's agent rebuilt in the look that console sent
// (002c6b70 -> 001b8130 with an appearance): the remote human's proxy
// figure gets a new body built from the "CUSTOM" manifest of the look, a
// new character animation and AI controller, and its actor is rebuilt in
// place in the actor world. The figure keeps its place in the level's
// figure list, its key, record and actor; the script NPCs and the AI
// system follow the new controller. Game thread only, outside a world step.

#include <cstdint>
#include <string_view>

#include "appearance_manifest.h"
#include "character_mesh_cache.h"
#include "level_npc_reset.h"
#include "remote_look_check.h"

namespace tovik {
class ActorWorldScriptNpcs;
class NpcAiController;
}  // namespace tovik

namespace tovik::play {

struct LevelFigureBuilders;

// The disc's parts and textures by the level's character archives: a part
// is a mesh member of MANSKM.HOG, MORPH.HOG or the level's NPCSKM.HOG, a
// texture a member of the texture map. The archives outlive the names.
netbind::RemoteLookNames remote_look_names(const CharacterArchives& archives);

struct RemoteLookRebuilt {
    std::uint64_t actor = 0;
    NpcAiController* controller = nullptr;
};

// Rebuilds the remote human figure of `actor` (a figure of kind
// remote_human in the reset's figure list) with `manifest` at `placement`,
// printing the rebuild's line; `why` names the occasion. A failure before
// the actor was rebuilt leaves the old figure as it was; one after leaves
// the actor on the new figure. The figure must be inactive.
RemoteLookRebuilt rebuild_remote_human_look(LevelNpcReset& reset, LevelFigureBuilders& builders,
                                            ActorWorldScriptNpcs* script_npcs,
                                            std::uint64_t actor, std::uint32_t key,
                                            const AppearanceManifest& manifest,
                                            std::string_view why, const Matrix16& placement);

}  // namespace tovik::play

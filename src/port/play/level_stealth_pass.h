#pragma once
// The stealth pass of a step: how well lit every actor of the actor world
// stands, one light level per actor slot, which NPC perception reads to
// decide whether it can see an actor. It runs in levels with stealth
// lighting (NPC perception linked to it, or the effect world's stealth
// hooks) and needs the mission scripts for its two darkness decreasers.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>

#include "model_light_gather.h"

namespace tovik {
class ActorWorld;
class MissionScriptHost;
struct LevelLights;
struct LightTable;
}  // namespace tovik

namespace tovik::play {

struct StealthPassWorld {
    MissionScriptHost* scripts = nullptr;  // null: the mission scripts are not hosted
    ActorWorld* actors = nullptr;
    const LevelLights* lights = nullptr;
    // The step's light table from the lighting step; null until it built one.
    const LightTable* table = nullptr;
    // The table is expected from the loadout screen's first frame.
    bool loadout_first_frame = false;
    // Whether the combat session holds a target record for the slot; empty
    // without a combat session (no actor is targeted).
    std::function<bool(std::uint64_t slot)> targeted;
    // The stealth host, made on the first pass with one level per slot.
    std::optional<ModelLightGather> host;
    bool lights_seen_changed = false;
};

// One pass; "Stealth +44 of the player at frame N: L" on `out` when the
// player's level changed.
void run_stealth_pass(StealthPassWorld& world, std::uint32_t frame, std::ostream& out);

}  // namespace tovik::play

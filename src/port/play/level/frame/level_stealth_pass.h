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

#include "light_table.h"
#include "model_light_gather.h"

namespace tovik {
class ActorWorld;
class MissionScriptHost;
struct LevelLights;
}  // namespace tovik

namespace tovik::play {

class PlayerCameraStep;
struct CameraFrame;
struct FrameLoop;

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
    // The level's own light table for the step's camera, which `table` points
    // at once it is first built.
    LightTable camera_table;
    // Whether `camera_table` is the empty table of a camera with no view yet
    // (attached before the player camera's first step).
    bool table_without_view = false;
};

// One pass; "Stealth +44 of the player at frame N: L" on `out` when the
// player's level changed. An actor the world gained since the last pass
// (a generator's spawn) joins the host with its own level.
void run_stealth_pass(StealthPassWorld& world, std::uint32_t frame, std::ostream& out);

// The light level the pass last gave an actor; every actor stands at 0, the
// level a new host starts each slot at, until the first pass. An actor past
// the host's slots raises the light gather's "actor outside the stealth
// host".
std::uint32_t stealth_level(const StealthPassWorld& world, std::uint64_t actor);

// Rebuilds the world's light table for a camera (the level lights in its
// view) and makes it the table the next pass reads.
void rebuild_stealth_light_table(StealthPassWorld& world, const CameraFrame& camera, float aspect);

// Switches the level's stealth lighting on: the pass runs in every step of
// `loop`, and the light table it reads is rebuilt after each step's camera
// (`aspect`: the renderer's output aspect; empty: 4:3). The first step reads
// the table of the camera as the set-up left it, since no step has built
// one yet; a camera that has not taken its field of view yet sees no light.
void attach_stealth_pass(FrameLoop& loop, StealthPassWorld& world, const PlayerCameraStep& camera,
                         std::function<float()> aspect);

}  // namespace tovik::play

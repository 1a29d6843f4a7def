#pragma once
// The play session's side of the lifts: a lift reports what it does as lift
// events, and `apply_lift_effects` turns them into geometry moves, sounds,
// script notices and triggers, the floor chooser, door and link triggers,
// carried doors and riders, recipient boxes and network messages.
// `lift_door` is the door view the lifts read a door's pose through.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "elevator.h"
#include "population.h"
#include "world_message_queues.h"

namespace tovik {
class PathWorld;
}

namespace tovik::play {

struct WorldLanCore;
struct WorldCombat;

// A remote player of the session: client index, LAN key, removed flag and
// the actor of its human record (none without one).
struct RemotePlayerRecord {
    std::int32_t client = 0;
    std::uint32_t key = 0;
    bool removed = false;
    std::optional<std::uint64_t> actor;
    std::uint32_t human_key = 0;
};

// The HUD overlay's floor chooser as the lifts drive it.
struct LiftFloorChooser {
    std::function<void(std::uint32_t lift)> set_lift;
    std::function<void(std::int32_t row)> select;  // ignores rows outside 1..count-1
    // A title without text is the chooser's own error.
    std::function<void(const std::optional<std::string>&)> set_title;
    std::function<void(const std::string&)> add_item;
    std::function<void()> show;  // for the local player; adds the Cancel row
    std::function<std::int32_t()> row;
    std::function<bool()> shown;
    std::function<std::vector<std::string>()> rows;
    // The overlay's text of a static name; none when it has no such text.
    std::function<std::optional<std::string>(const std::string& key)> localised;
};

struct LiftEffectsContext {
    // Lift or carried object ID to its level collision geometry, moved by the
    // actor world.
    const std::map<std::uint32_t, std::uint64_t>* geometry = nullptr;
    std::function<void(std::uint64_t geometry, const PathMatrix& matrix)> move_geometry;
    // Moves an object's scene copy (its vertices, placement record and the
    // scene's change list); false when the scene has no such object.
    std::function<bool(std::uint32_t object, const PathMatrix& placement)> move_scene_object;
    const std::uint32_t* frame = nullptr;
    const std::map<std::uint32_t, std::vector<std::uint32_t>>* recipient_boxes = nullptr;
    // Sets a live box of the local player's hotbox table; false when it has
    // no live box with the ID.
    std::function<bool(std::uint32_t box, std::int32_t value)> set_player_box;
    std::map<std::uint32_t, std::uint8_t>* other_boxes = nullptr;
    // Plays (true) or stops a sound on an owner at once; empty without a
    // sound manager.
    std::function<void(const std::string& name, std::uint32_t owner, bool play)> lift_sound;
    WorldMessageQueues* queues = nullptr;
    LiftFloorChooser* chooser = nullptr;  // null without the HUD overlay's chooser
    bool gui_overlay = false;
    std::uint64_t local_player = 0;
    const std::vector<std::uint32_t>* pathed_ids = nullptr;
    PathWorld* path_world = nullptr;
    std::map<std::uint32_t, PathMatrix>* carried = nullptr;
    WorldLanCore* lan = nullptr;
    const std::vector<RemotePlayerRecord>* remote_players = nullptr;
    WorldCombat* combat = nullptr;
    const std::vector<PopulationObject>* population = nullptr;
    std::ostream* trace = nullptr;
};

void apply_lift_effects(LiftEffectsContext& context, std::uint32_t lift_id, ElevatorGOBJ& lift,
                        bool forward_handled);

LiftDoor lift_door(LiftEffectsContext& context, std::uint32_t id);

bool is_pathed_id(const std::vector<std::uint32_t>* pathed_ids, std::uint32_t id);

}  // namespace tovik::play

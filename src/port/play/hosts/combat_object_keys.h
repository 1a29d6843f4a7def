#pragma once
// How the combat, tank and script NPC services name a level object: by the
// key whose range names its family (NI event object 0xa0000000 + i,
// population object 0xb0000000 + i, live hotbox 0xf0000000 + i, sound object
// 0x100000000 + i) or by the world actor that holds an object ID. Each lookup
// takes the first record with the ID in its list's order.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "mission_script_world.h"
#include "population.h"

namespace tovik {
class ActorWorld;
class CombatPlaySession;
class HotboxRegistry;
class NiEventWorld;
class NpcAiController;
}  // namespace tovik

namespace tovik::play {

struct LevelNpcFigure;

// A population object first, then an NI event object (when the level has its
// NIE list).
std::optional<std::uint64_t> script_object_key(const Population& population, std::uint32_t id,
                                               bool event_objects);
// An NI event object alone.
std::optional<std::uint64_t> event_object_key(const Population& population, std::uint32_t id);
// A live hotbox of the player's registry.
std::optional<std::uint64_t> hotbox_key(const HotboxRegistry& hotboxes, std::uint32_t id);
// A sound object, once the sound objects are built.
std::optional<std::uint64_t> sound_object_key(const Population& population, std::uint32_t id,
                                              bool built);

// The target of a tank: the world actor with the ID, else a population
// object, else an NI event object.
std::optional<TankObjectRef> tank_target(const CombatPlaySession& session,
                                         const Population& population, std::uint32_t id,
                                         bool event_objects);

// Before the tank services touch an NI event object: "Tank: the NI event
// objects are not hosted (--objects --mission-scripts)" without them.
const NiEventWorld& tank_event_objects(const NiEventWorld* world);

// The first actor with the object ID that is neither deleted nor out of the
// traversal.
std::optional<std::uint64_t> object_actor_index(const ActorWorld& world,
                                                const std::vector<std::int32_t>& actor_ids,
                                                std::int32_t id);

// The NPC perception link's route manager's player region of a slot 0..3
// ("NPC perception: player region slot outside 004ed9c0" for another).
std::int32_t player_region_slot(const std::array<std::int32_t, 4>& regions, std::int32_t slot);

}  // namespace tovik::play
